// The module's class object and unload rule, through its exports only.
#include <windows.h>

#include <ocidl.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include "frame_capture.h"
#include "module_under_test.h"

namespace {

// Marks an out pointer that the call must leave alone.
void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A5A5A));

// {9B1D0C55-4C38-4F2B-8E3A-0F6D4A1C2B77}: a class this module does not serve.
const CLSID kUnknownClass = {0x9b1d0c55, 0x4c38, 0x4f2b, {0x8e, 0x3a, 0x0f, 0x6d, 0x4a, 0x1c, 0x2b, 0x77}};

class ModuleClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(m_module.handle(), nullptr) << "cannot load the module"; }

  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(m_module.GetClassObject(CLSID_FrameCaptureFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }

  ComScope m_com;
  LoadedModule m_module;
};

struct ClassObjectCase {
  const char* name;
  const CLSID* clsid;
  const IID* iid;
  HRESULT expected;
};

class ClassObjectLookup : public ModuleClassFactoryTest, public ::testing::WithParamInterface<ClassObjectCase> {};

TEST_P(ClassObjectLookup, AnswersAndWritesTheOutPointerOnlyOnSuccess) {
  const ClassObjectCase& c = GetParam();
  void* object = kUntouched;
  EXPECT_EQ(m_module.GetClassObject(*c.clsid, *c.iid, &object), c.expected);
  if (FAILED(c.expected)) {
    EXPECT_EQ(object, kUntouched);
    return;
  }
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object, kUntouched);
  IClassFactory* factory = nullptr;
  EXPECT_EQ(static_cast<IUnknown*>(object)->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_NE(factory, nullptr);
  factory->Release();
  EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Module, ClassObjectLookup,
    ::testing::Values(ClassObjectCase{"ClassFactory", &CLSID_FrameCaptureFilter, &IID_IClassFactory, S_OK},
                      ClassObjectCase{"Unknown", &CLSID_FrameCaptureFilter, &IID_IUnknown, S_OK},
                      ClassObjectCase{"OtherClass", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
                      ClassObjectCase{"FilterInterface", &CLSID_FrameCaptureFilter, &IID_IFrameCapture, E_NOINTERFACE},
                      ClassObjectCase{"OtherClassAndInterface", &kUnknownClass, &IID_IFrameCapture, E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<ClassObjectCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(ModuleClassFactoryTest, ClassObjectRefusesANullOutPointer) {
  EXPECT_EQ(m_module.GetClassObject(CLSID_FrameCaptureFilter, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(m_module.CanUnloadNow(), S_OK) << "no factory may be left behind";
}

TEST_F(ModuleClassFactoryTest, FactoryAnswersItsTwoInterfacesOnly) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  void* unknown = nullptr;
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, static_cast<void*>(factory));
  void* other = kUntouched;
  EXPECT_EQ(factory->QueryInterface(IID_IFrameCapture, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
}

struct CreateCase {
  const char* name;
  const IID* iid;
  HRESULT expected;
};

class CreateWithoutOuter : public ModuleClassFactoryTest, public ::testing::WithParamInterface<CreateCase> {};

// A refused interface must not leave the new filter alive: with the factory gone,
// the module has to be unloadable again.
TEST_P(CreateWithoutOuter, GivesTheInterfaceOrDestroysTheFilter) {
  const CreateCase& c = GetParam();
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  void* object = kUntouched;
  EXPECT_EQ(factory->CreateInstance(nullptr, *c.iid, &object), c.expected);
  factory->Release();
  if (FAILED(c.expected)) {
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
    return;
  }
  ASSERT_NE(object, nullptr);
  IUnknown* unknown = static_cast<IUnknown*>(object);
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(unknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  CLSID clsid = {};
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_FrameCaptureFilter));
  filter->Release();
  EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Module, CreateWithoutOuter,
                         ::testing::Values(CreateCase{"Unknown", &IID_IUnknown, S_OK},
                                           CreateCase{"BaseFilter", &IID_IBaseFilter, S_OK},
                                           CreateCase{"FrameCapture", &IID_IFrameCapture, S_OK},
                                           CreateCase{"PropertyPages", &IID_ISpecifyPropertyPages, S_OK},
                                           CreateCase{"ClassFactory", &IID_IClassFactory, E_NOINTERFACE},
                                           CreateCase{"FileSource", &IID_IFileSourceFilter, E_NOINTERFACE}),
                         [](const ::testing::TestParamInfo<CreateCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

TEST_F(ModuleClassFactoryTest, CreateInstanceRefusesANullOutPointer) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  factory->Release();
  EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
}

// An aggregating object: counts the references that reach it.
class OuterUnknown : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    ++m_queries;
    if (riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }

  LONG m_refs = 1;
  int m_queries = 0;
};

TEST_F(ModuleClassFactoryTest, AggregationHandsOutOnlyTheNonDelegatingUnknown) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  OuterUnknown outer;

  void* refused = kUntouched;
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IFrameCapture, &refused), E_NOINTERFACE);
  EXPECT_EQ(refused, nullptr);

  IUnknown* inner = nullptr;
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  factory->Release();
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner, static_cast<IUnknown*>(&outer));

  // The inner unknown answers for itself; its interfaces answer for the outer object.
  IUnknown* self = nullptr;
  EXPECT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(self, inner);
  self->Release();
  IFrameCapture* capture = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IFrameCapture, reinterpret_cast<void**>(&capture)), S_OK);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(outer.m_refs, 2);
  IUnknown* owner = nullptr;
  EXPECT_EQ(capture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&owner)), S_OK);
  EXPECT_EQ(owner, static_cast<IUnknown*>(&outer));
  EXPECT_EQ(outer.m_queries, 1);
  owner->Release();
  capture->Release();
  EXPECT_EQ(outer.m_refs, 1);

  EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
}

TEST_F(ModuleClassFactoryTest, CanUnloadOnlyWithoutObjectsAndLocks) {
  EXPECT_EQ(m_module.CanUnloadNow(), S_OK);

  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE) << "a lock must keep the module loaded";

  factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(m_module.CanUnloadNow(), S_FALSE) << "one of two locks is still held";

  factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(m_module.CanUnloadNow(), S_OK);
}

}  // namespace
