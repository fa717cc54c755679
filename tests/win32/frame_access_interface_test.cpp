// IFrameCapture and ISpecifyPropertyPages as an application sees them: the two
// setters, the frame reads, the property page, and COM identity and aggregation.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_features.h"
#include "filter_fake_harness.h"
#include "fourcc_subtypes.h"
#include "filter_fake_media_sample.h"
#include "guarded_buffer.h"
#include "upper_ymm_state.h"
#include "video_type.h"

namespace {

using Microsoft::WRL::ComPtr;

// Which format the filter is in shows in the size an 8 x 4 frame gets.
ULONG SizeAfterSizing(CFilterHarness& harness) {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  EXPECT_EQ(S_OK, harness.Filter()->EnsureFrameBuffer(type.get()));
  return harness.CaptureSize();
}

TEST(FrameAccessSetCaptureFormat, CodesAndRefusals) {
  struct Case {
    LONG earlier;  // 0: none
    LONG code;
    HRESULT expected;
    ULONG size;
  };
  const Case cases[] = {
      {0, 1, S_OK, 48},     {0, 9, S_OK, 128},    {0, 10, S_OK, 128},   {1, 9, S_OK, 128},   {0, 2, S_OK, 48},
      {0, 3, S_OK, 48},     {0, 4, S_OK, 32},     {0, 11, S_OK, 96},    {1, 5, E_FAIL, 128}, {1, 0, E_FAIL, 128},
      {1, -1, E_FAIL, 128}, {4, 12, E_FAIL, 128}, {11, 8, E_FAIL, 128},
  };
  for (const Case& c : cases) {
    CFilterHarness harness;
    if (c.earlier) {
      ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(c.earlier));
    }
    EXPECT_EQ(c.expected, harness.Capture()->SetCaptureFormat(c.code)) << c.earlier << " then " << c.code;
    EXPECT_EQ(c.size, SizeAfterSizing(harness)) << c.earlier << " then " << c.code;
  }
}

TEST(FrameAccessSetCaptureFormat, DoesNotTouchTheBuffer) {
  CFilterHarness harness;
  ASSERT_EQ(128u, SizeAfterSizing(harness));
  ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(1));
  EXPECT_EQ(128u, harness.CaptureSize());
}

TEST(FrameAccessSetInputSubtypeIndex, IndicesAndRefusals) {
  struct Case {
    LONG earlier;  // -100: none
    LONG index;
    HRESULT expected;
    const GUID* admitted;
    const GUID* refused;  // null: every input subtype is admitted
  };
  const Case cases[] = {
      {-100, 13, S_OK, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32},
      {-100, 1, S_OK, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_YUY2},
      {-100, 10, S_OK, &GUID_NULL, &MEDIASUBTYPE_YV12},
      {-100, 11, S_OK, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB32},
      {-100, 14, S_OK, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_YV12},
      {-100, 17, S_OK, &kSubtypeHdyc, &MEDIASUBTYPE_UYVY},
      {5, 21, E_FAIL, &MEDIASUBTYPE_YV12, nullptr},
      {5, -1, E_FAIL, &MEDIASUBTYPE_RGB555, nullptr},
      {5, 0, S_OK, &MEDIASUBTYPE_UYVY, nullptr},
  };
  for (const Case& c : cases) {
    CFilterHarness harness;
    if (c.earlier != -100) {
      ASSERT_EQ(S_OK, harness.Capture()->SetInputSubtypeIndex(c.earlier));
    }
    EXPECT_EQ(c.expected, harness.Capture()->SetInputSubtypeIndex(c.index)) << c.index;
    VideoType admitted(*c.admitted, 8, 4, 32);
    EXPECT_EQ(S_OK, harness.Filter()->CheckInputType(reinterpret_cast<const CMediaType*>(admitted.get()))) << c.index;
    const GUID* const others[] = {&MEDIASUBTYPE_ARGB32, &GUID_NULL, &MEDIASUBTYPE_YUY2};
    if (c.refused) {
      VideoType refused(*c.refused, 8, 4, 32);
      EXPECT_EQ(E_FAIL, harness.Filter()->CheckInputType(reinterpret_cast<const CMediaType*>(refused.get())))
          << c.index;
    } else {
      for (const GUID* other : others) {
        VideoType any(*other, 8, 4, 32);
        EXPECT_EQ(S_OK, harness.Filter()->CheckInputType(reinterpret_cast<const CMediaType*>(any.get()))) << c.index;
      }
    }
  }
}

TEST(FrameAccessReads, NewFilterHasNothingToRead) {
  CFilterHarness harness;
  BYTE marker = 0;
  BYTE* buffer = &marker;
  EXPECT_EQ(E_FAIL, harness.Capture()->GetFrameBuffer(&buffer));
  EXPECT_EQ(nullptr, buffer);
  BYTE destination[16] = {};
  ULONG count = 777;
  EXPECT_EQ(E_FAIL, harness.Capture()->CopyFrame(destination, &count));
  EXPECT_EQ(0u, count);
  LONG changed = 5;
  EXPECT_EQ(S_OK, harness.Capture()->GetFormatChanged(&changed));
  EXPECT_EQ(0, changed);
}

TEST(FrameAccessReads, NullOutPointersAreRefused) {
  CFilterHarness harness;
  ASSERT_EQ(128u, SizeAfterSizing(harness));
  BYTE destination[128] = {};
  EXPECT_EQ(E_POINTER, harness.Capture()->GetFrameBuffer(nullptr));
  EXPECT_EQ(E_POINTER, harness.Capture()->CopyFrame(destination, nullptr));
  EXPECT_EQ(E_POINTER, harness.Capture()->GetFormatChanged(nullptr));
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, harness.Capture()->QueryInterface(IID_PPV_ARGS(&pages)));
  EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
}

TEST(FrameAccessReads, CopyWithoutDestinationGivesNothingEvenWithABuffer) {
  CFilterHarness harness;
  ASSERT_EQ(128u, SizeAfterSizing(harness));
  ULONG count = 777;
  EXPECT_EQ(E_FAIL, harness.Capture()->CopyFrame(nullptr, &count));
  EXPECT_EQ(0u, count);
}

// The copy reads exactly the 48 bytes of an 8 x 4 planar capture, whichever copy
// form the processor features select; the destination ends at a guard page.
class FrameAccessCopyForms : public testing::TestWithParam<uint32_t> {
 protected:
  static uint32_t s_edx;
  static bool FakeCpuid(uint32_t leaf, uint32_t registers[4]) {
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
    if (leaf == 1) registers[3] = s_edx;
    return true;
  }
  void TearDown() override { SetCpuidQueryForTesting(nullptr); }
};
uint32_t FrameAccessCopyForms::s_edx = 0;

TEST_P(FrameAccessCopyForms, CopyEqualsTheCapturedFrame) {
  s_edx = GetParam();
  SetCpuidQueryForTesting(&FakeCpuid);
  CFilterHarness harness;
  ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(1));
  VideoType type(MEDIASUBTYPE_YV12, 8, 4, 12);
  ASSERT_EQ(S_OK, harness.ConnectInput(*type.get()));
  GuardedBuffer frame(48);
  frame.FillRandom(GetParam() + 1);
  CFakeMediaSample in, out;
  in.m_script = {frame.data(), S_OK, 48, 48, S_OK, 1, 2, S_OK, S_FALSE, S_FALSE};
  ASSERT_EQ(S_OK, harness.Filter()->Transform(&in, &out));

  GuardedBuffer destination(48);
  destination.Fill(0);
  ULONG count = 0;
  ASSERT_EQ(S_OK, harness.Capture()->CopyFrame(destination.data(), &count));
  EXPECT_EQ(48u, count);
  BYTE* buffer = nullptr;
  ASSERT_EQ(S_OK, harness.Capture()->GetFrameBuffer(&buffer));
  EXPECT_EQ(std::vector<BYTE>(frame.data(), frame.data() + 48), std::vector<BYTE>(buffer, buffer + 48));
  EXPECT_EQ(std::vector<BYTE>(frame.data(), frame.data() + 48),
            std::vector<BYTE>(destination.data(), destination.data() + 48));
  EXPECT_TRUE(destination.CanaryIntact());
}

INSTANTIATE_TEST_SUITE_P(PlainMmxSse2, FrameAccessCopyForms, testing::Values(0u, kCpuMmx, kCpuMmx | kCpuSse2));

// A filter converts and copies with the AVX2 forms exactly when the processor it
// was created on reports AVX2 with the system's YMM support behind it: only an
// AVX2 form clears the upper halves of the YMM registers on its way out.
class FrameAccessAvx2Forms : public testing::TestWithParam<bool> {
 protected:
  static bool s_avx2;
  static bool FakeCpuid(uint32_t leaf, uint32_t registers[4]) {
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
    if (leaf == 0) registers[0] = 7;
    if (leaf == 1) {
      registers[2] = (1u << 27) | (1u << 28);  // OSXSAVE, AVX
      registers[3] = kCpuMmx | kCpuSse2;
    }
    if (leaf == 7 && s_avx2) registers[1] = kCpuExtAvx2;
    return true;
  }
  static bool FakeXgetbv(uint32_t, uint64_t* value) {
    *value = 0x7;  // x87, SSE and AVX state saved
    return true;
  }
  void TearDown() override {
    SetCpuidQueryForTesting(nullptr);
    SetXgetbvQueryForTesting(nullptr);
  }
};
bool FrameAccessAvx2Forms::s_avx2 = false;

TEST_P(FrameAccessAvx2Forms, TransformAndCopyTakeTheFormsOfTheProbe) {
  if (!UpperYmmStateObservable()) GTEST_SKIP() << "this processor has no AVX2 or cannot report the YMM state";
  s_avx2 = GetParam();
  SetCpuidQueryForTesting(&FakeCpuid);
  SetXgetbvQueryForTesting(&FakeXgetbv);
  CFilterHarness harness;
  VideoType type(MEDIASUBTYPE_YUY2, 64, 4, 16);  // into 1024 bytes of RGB32: whole AVX2 steps and blocks
  ASSERT_EQ(S_OK, harness.ConnectInput(*type.get()));
  GuardedBuffer frame(512);
  frame.FillRandom(3);
  CFakeMediaSample in, out;
  in.m_script = {frame.data(), S_OK, 512, 512, S_OK, 1, 2, S_OK, S_FALSE, S_FALSE};
  DirtyUpperYmm();
  ASSERT_EQ(S_OK, harness.Filter()->Transform(&in, &out));
  EXPECT_EQ(!GetParam(), UpperYmmInUse()) << "conversion";

  std::vector<BYTE> destination(1024);
  ULONG count = 0;
  DirtyUpperYmm();
  ASSERT_EQ(S_OK, harness.Capture()->CopyFrame(destination.data(), &count));
  EXPECT_EQ(!GetParam(), UpperYmmInUse()) << "copy";
  EXPECT_EQ(1024u, count);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAvx2, FrameAccessAvx2Forms, testing::Bool());

TEST(FrameAccessPropertyPages, NamesTheFiltersPageInCallerFreedMemory) {
  CFilterHarness harness;
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, harness.Capture()->QueryInterface(IID_PPV_ARGS(&pages)));
  CAUUID uuids = {};
  ASSERT_EQ(S_OK, pages->GetPages(&uuids));
  ASSERT_EQ(1u, uuids.cElems);
  ASSERT_NE(nullptr, uuids.pElems);
  EXPECT_TRUE(IsEqualGUID(CLSID_FrameCapturePropertyPage, uuids.pElems[0]));
  CoTaskMemFree(uuids.pElems);
}

TEST(FrameAccessIdentity, EveryInterfaceReachesEveryOtherAndCountsOnTheFilter) {
  CFilterHarness harness;
  const IID* const reachable[] = {&IID_IUnknown,       &IID_IBaseFilter,          &IID_IMediaFilter,
                                  &IID_IPersist,       &IID_IAMovieSetup,         &IID_IFrameCapture,
                                  &IID_IFrameCapture2, &IID_ISpecifyPropertyPages};
  ComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, harness.BaseFilter()->QueryInterface(IID_PPV_ARGS(&identity)));
  for (const IID* from : reachable) {
    ComPtr<IUnknown> start;
    ASSERT_EQ(S_OK, harness.Capture()->QueryInterface(*from, reinterpret_cast<void**>(start.GetAddressOf())));
    for (const IID* to : reachable) {
      const ULONG before = ReferenceCount(identity.Get());
      IUnknown* reached = nullptr;
      ASSERT_EQ(S_OK, start->QueryInterface(*to, reinterpret_cast<void**>(&reached)));
      ASSERT_NE(nullptr, reached);
      EXPECT_EQ(before + 1, ReferenceCount(identity.Get()));
      ComPtr<IUnknown> reachedIdentity;
      ASSERT_EQ(S_OK, reached->QueryInterface(IID_PPV_ARGS(&reachedIdentity)));
      EXPECT_EQ(identity.Get(), reachedIdentity.Get());
      reached->Release();
    }
  }
  IUnknown* none = reinterpret_cast<IUnknown*>(&harness);
  EXPECT_EQ(E_NOINTERFACE, harness.Capture()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&none)));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_POINTER, harness.Filter()->NonDelegatingQueryInterface(IID_IFrameCapture, nullptr));
}

TEST(FrameAccessIdentity, NewFilterNamesItsClassAndPins) {
  CFilterHarness harness;
  CLSID clsid = {};
  ComPtr<IPersist> persist;
  ASSERT_EQ(S_OK, harness.Capture()->QueryInterface(IID_PPV_ARGS(&persist)));
  ASSERT_EQ(S_OK, persist->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualGUID(CLSID_FrameCaptureFilter, clsid));
  const struct {
    int index;
    const wchar_t* name;
    PIN_DIRECTION direction;
  } pins[] = {{0, L"pInput", PINDIR_INPUT}, {1, L"pOutput", PINDIR_OUTPUT}};
  for (const auto& pin : pins) {
    ASSERT_NE(nullptr, harness.Filter()->GetPin(pin.index));
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, harness.Filter()->GetPin(pin.index)->QueryPinInfo(&info));
    EXPECT_STREQ(pin.name, info.achName);
    EXPECT_EQ(pin.direction, info.dir);
    if (info.pFilter) info.pFilter->Release();
  }
}

// An outer object that counts what its inner filter forwards to it.
class COuterUnknown : public IUnknown {
 public:
  LONG m_references = 1;
  int m_queries = 0;
  IID m_lastQuery = {};
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    ++m_queries;
    m_lastQuery = riid;
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override { return --m_references; }
};

TEST(FrameAccessAggregation, InterfacesForwardToTheOuterObject) {
  CComApartment apartment;
  COuterUnknown outer;
  HRESULT hr = S_OK;
  CUnknown* inner = CFrameCaptureFilter::CreateInstance(&outer, &hr);
  ASSERT_NE(nullptr, inner);
  inner->NonDelegatingAddRef();

  IFrameCapture* capture = nullptr;
  ASSERT_EQ(S_OK, inner->NonDelegatingQueryInterface(IID_IFrameCapture, reinterpret_cast<void**>(&capture)));
  EXPECT_EQ(2, outer.m_references);
  void* pages = nullptr;
  EXPECT_EQ(E_NOINTERFACE, capture->QueryInterface(IID_ISpecifyPropertyPages, &pages));
  EXPECT_EQ(1, outer.m_queries);
  EXPECT_TRUE(IsEqualIID(IID_ISpecifyPropertyPages, outer.m_lastQuery));
  capture->Release();
  EXPECT_EQ(1, outer.m_references);
  IFrameCapture2* capture2 = nullptr;
  ASSERT_EQ(S_OK, inner->NonDelegatingQueryInterface(IID_IFrameCapture2, reinterpret_cast<void**>(&capture2)));
  EXPECT_EQ(2, outer.m_references);
  EXPECT_EQ(E_NOINTERFACE, capture2->QueryInterface(IID_IFrameCapture, &pages));
  EXPECT_EQ(2, outer.m_queries);
  capture2->Release();
  EXPECT_EQ(1, outer.m_references);

  // The inner object's own unknown still answers for it.
  IUnknown* innerPages = nullptr;
  ASSERT_EQ(S_OK, inner->NonDelegatingQueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&innerPages)));
  innerPages->Release();
  inner->NonDelegatingRelease();
}

}  // namespace
