// Self-registration of the built module: the COM server keys read back from the
// registry, and the filter as the platform's filter mapper lists it.
#include <windows.h>

#include <strmif.h>
#include <uuids.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "class_registry.h"
#include "frame_capture.h"
#include "module_under_test.h"

namespace {

bool ClassKeyExists() { return ClassesKeyExists(kClassKey); }

void ExpectComServerKeys() {
  const RegistryString name = ReadClassesString(kClassKey, nullptr);
  ASSERT_EQ(name.status, ERROR_SUCCESS);
  EXPECT_EQ(name.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(name.text, L"VelKestravindlor");

  const std::wstring serverKey = std::wstring(kClassKey) + L"\\InprocServer32";
  const RegistryString path = ReadClassesString(serverKey.c_str(), nullptr);
  ASSERT_EQ(path.status, ERROR_SUCCESS);
  EXPECT_EQ(path.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(_wcsicmp(path.text.c_str(), ModuleFile().c_str()), 0)
      << "registered path: " << std::string(path.text.begin(), path.text.end());

  const RegistryString threading = ReadClassesString(serverKey.c_str(), L"ThreadingModel");
  ASSERT_EQ(threading.status, ERROR_SUCCESS);
  EXPECT_EQ(threading.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(threading.text, L"Both");
}

// A filter the mapper lists, with the name it recorded.
struct ListedFilter {
  CLSID clsid;
  std::wstring name;
};

std::wstring BagString(IPropertyBag* bag, const wchar_t* property) {
  VARIANT value;
  VariantInit(&value);
  std::wstring text;
  if (SUCCEEDED(bag->Read(property, &value, nullptr)) && value.vt == VT_BSTR) text = value.bstrVal;
  VariantClear(&value);
  return text;
}

// Our filter's entries among the filters with at least `merit` that have an input
// pin for `input` (when given) and an output pin for `output` (when given).
std::vector<ListedFilter> OurFilters(IFilterMapper2* mapper, DWORD merit, const REGPINTYPES* input,
                                     const REGPINTYPES* output) {
  std::vector<ListedFilter> found;
  // The mapper takes each type as a (major type, subtype) pair of GUIDs.
  GUID inputPair[2] = {};
  GUID outputPair[2] = {};
  if (input) {
    inputPair[0] = *input->clsMajorType;
    inputPair[1] = *input->clsMinorType;
  }
  if (output) {
    outputPair[0] = *output->clsMajorType;
    outputPair[1] = *output->clsMinorType;
  }
  IEnumMoniker* monikers = nullptr;
  const HRESULT hr =
      mapper->EnumMatchingFilters(&monikers, 0, FALSE, merit, input != nullptr, input ? 1 : 0, inputPair, nullptr,
                                  nullptr, FALSE, output != nullptr, output ? 1 : 0, outputPair, nullptr, nullptr);
  EXPECT_EQ(hr, S_OK);
  IMoniker* moniker = nullptr;
  while (monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
    IPropertyBag* bag = nullptr;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
      ListedFilter filter = {};
      const std::wstring clsid = BagString(bag, L"CLSID");
      if (SUCCEEDED(CLSIDFromString(clsid.c_str(), &filter.clsid)) &&
          IsEqualCLSID(filter.clsid, CLSID_FrameCaptureFilter)) {
        filter.name = BagString(bag, L"FriendlyName");
        found.push_back(filter);
      }
      bag->Release();
    }
    moniker->Release();
  }
  if (monikers) monikers->Release();
  return found;
}

IFilterMapper2* CreateMapper() {
  IFilterMapper2* mapper = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                             reinterpret_cast<void**>(&mapper)),
            S_OK);
  return mapper;
}

std::vector<ListedFilter> OurFilters(DWORD merit, const REGPINTYPES* input, const REGPINTYPES* output) {
  IFilterMapper2* mapper = CreateMapper();
  if (!mapper) return {};
  std::vector<ListedFilter> found = OurFilters(mapper, merit, input, output);
  mapper->Release();
  return found;
}

size_t OurListings(DWORD merit, const REGPINTYPES* input, const REGPINTYPES* output) {
  return OurFilters(merit, input, output).size();
}

// The platform's regsvr32 of the process's own bitness on the module.
DWORD RunRegsvr32(bool unregister) { return ::RunRegsvr32(SystemDirectory(), ModuleFile(), unregister); }

class ModuleRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_module.handle(), nullptr) << "cannot load the module";
    ASSERT_EQ(m_module.UnregisterServer(), S_OK);
  }
  void TearDown() override { m_module.UnregisterServer(); }

  ComScope m_com;
  LoadedModule m_module;
};

TEST_F(ModuleRegistrationTest, WritesTheComServerKeys) {
  ASSERT_FALSE(ClassKeyExists());
  ASSERT_EQ(m_module.RegisterServer(), S_OK);
  ExpectComServerKeys();
}

TEST_F(ModuleRegistrationTest, PlatformRegsvr32RegistersAndRemoves) {
  ASSERT_EQ(RunRegsvr32(false), 0u);
  ExpectComServerKeys();
  EXPECT_EQ(OurListings(MERIT_DO_NOT_USE, nullptr, nullptr), 1u);

  ASSERT_EQ(RunRegsvr32(true), 0u);
  EXPECT_FALSE(ClassKeyExists());
  EXPECT_EQ(OurListings(MERIT_DO_NOT_USE, nullptr, nullptr), 0u);
}

TEST_F(ModuleRegistrationTest, MapperListsTheFilterByNameWithMeritDoNotUse) {
  ASSERT_EQ(m_module.RegisterServer(), S_OK);
  const std::vector<ListedFilter> listed = OurFilters(MERIT_DO_NOT_USE, nullptr, nullptr);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, kFilterName);
  // Listed at MERIT_DO_NOT_USE, gone one above it: the merit is exactly that.
  EXPECT_EQ(OurListings(MERIT_DO_NOT_USE + 1, nullptr, nullptr), 0u);
}

// What the mapper matches shows the pins' directions and types: the output pin
// takes only its three RGB types, while the input list's GUID_NULL row lets any
// video subtype, but no other major type, match the input pin.
struct PinTypeCase {
  const char* name;
  const GUID* major;
  const GUID* subtype;
  bool onInput;  // else on the output pin
  bool listed;
};

class MapperPinTypes : public ModuleRegistrationTest, public ::testing::WithParamInterface<PinTypeCase> {};

TEST_P(MapperPinTypes, MatchTheRegisteredPins) {
  const PinTypeCase& c = GetParam();
  ASSERT_EQ(m_module.RegisterServer(), S_OK);
  const REGPINTYPES type = {c.major, c.subtype};
  EXPECT_EQ(OurListings(MERIT_DO_NOT_USE, c.onInput ? &type : nullptr, c.onInput ? nullptr : &type),
            c.listed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Module, MapperPinTypes,
    ::testing::Values(PinTypeCase{"InputYv12", &MEDIATYPE_Video, &MEDIASUBTYPE_YV12, true, true},
                      PinTypeCase{"InputYuy2", &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, true, true},
                      PinTypeCase{"InputUyvy", &MEDIATYPE_Video, &MEDIASUBTYPE_UYVY, true, true},
                      PinTypeCase{"InputRgb565", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB565, true, true},
                      PinTypeCase{"InputRgb8ThroughNullSubtype", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB8, true, true},
                      PinTypeCase{"InputAudio", &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, true, false},
                      PinTypeCase{"OutputArgb32", &MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32, false, true},
                      PinTypeCase{"OutputRgb32", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB32, false, true},
                      PinTypeCase{"OutputRgb24", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, false, true},
                      PinTypeCase{"OutputYuy2", &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, false, false},
                      PinTypeCase{"OutputYv12", &MEDIATYPE_Video, &MEDIASUBTYPE_YV12, false, false},
                      PinTypeCase{"OutputRgb565", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB565, false, false},
                      PinTypeCase{"OutputRgb8", &MEDIATYPE_Video, &MEDIASUBTYPE_RGB8, false, false}),
    [](const ::testing::TestParamInfo<PinTypeCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(ModuleRegistrationTest, RegisteringTwiceLeavesOneEntry) {
  ASSERT_EQ(m_module.RegisterServer(), S_OK);
  ASSERT_EQ(m_module.RegisterServer(), S_OK);
  ExpectComServerKeys();
  EXPECT_EQ(OurListings(MERIT_DO_NOT_USE, nullptr, nullptr), 1u);
}

TEST_F(ModuleRegistrationTest, UnregisteringRemovesTheWholeClassKey) {
  ASSERT_EQ(m_module.RegisterServer(), S_OK);
  // Keys that another program hung below ours, two levels deep and side by side.
  for (const wchar_t* extra : {L"\\Extra\\Deeper", L"\\Extra\\Beside", L"\\InprocServer32\\Other"}) {
    HKEY key = nullptr;
    const std::wstring name = std::wstring(kClassKey) + extra;
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, name.c_str(), &key), ERROR_SUCCESS);
    const wchar_t value[] = L"kept by someone else";
    EXPECT_EQ(RegSetValueExW(key, L"Note", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  EXPECT_EQ(m_module.UnregisterServer(), S_OK);
  EXPECT_FALSE(ClassKeyExists());
  EXPECT_EQ(OurListings(MERIT_DO_NOT_USE, nullptr, nullptr), 0u);
}

TEST_F(ModuleRegistrationTest, UnregisteringWithoutRegistrationSucceeds) {
  EXPECT_FALSE(ClassKeyExists());
  EXPECT_EQ(m_module.UnregisterServer(), S_OK);
  EXPECT_EQ(m_module.UnregisterServer(), S_OK);
  EXPECT_FALSE(ClassKeyExists());
}

}  // namespace
