// Both modules on one 64-bit system: each regsvr32 writes its module into the
// registry view of its own bitness, so 32-bit and 64-bit applications each find
// the module they can load, and removing one leaves the other in place.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "class_registry.h"
#include "module_under_test.h"

namespace {

const std::wstring kServerKey = std::wstring(kClassKey) + L"\\InprocServer32";
// The filter mapper's record of the filter in the DirectShow filters category.
const wchar_t kFilterKey[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{464FCC1F-3337-4111-A57D-4BBEDAF8FF21}";

struct Bitness {
  const char* name;
  REGSAM view;
  std::wstring module;
  std::wstring systemDirectory;
};

class SideBySideRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(GetFileAttributesW(m_32.module.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the 32-bit module is built by the win32 preset first";
    ASSERT_FALSE(m_32.systemDirectory.empty()) << "no 32-bit system directory in this prefix";
    Unregister(m_32);
    Unregister(m_64);
  }
  void TearDown() override {
    Unregister(m_32);
    Unregister(m_64);
  }

  static void Register(const Bitness& bitness) {
    ASSERT_EQ(RunRegsvr32(bitness.systemDirectory, bitness.module, false), 0u) << bitness.name;
  }
  static void Unregister(const Bitness& bitness) {
    ASSERT_EQ(RunRegsvr32(bitness.systemDirectory, bitness.module, true), 0u) << bitness.name;
  }

  static void ExpectRegistered(const Bitness& bitness) {
    SCOPED_TRACE(bitness.name);
    const RegistryString path = ReadClassesString(kServerKey.c_str(), nullptr, bitness.view);
    ASSERT_EQ(path.status, ERROR_SUCCESS);
    EXPECT_EQ(_wcsicmp(path.text.c_str(), bitness.module.c_str()), 0)
        << "registered path: " << std::string(path.text.begin(), path.text.end());
    EXPECT_EQ(ReadClassesString(kServerKey.c_str(), L"ThreadingModel", bitness.view).text, L"Both");
    EXPECT_EQ(ReadClassesString(kClassKey, nullptr, bitness.view).text, L"VelKestravindlor");
    EXPECT_EQ(ReadClassesString(kFilterKey, L"FriendlyName", bitness.view).text, kFilterName);
  }

  static void ExpectAbsent(const Bitness& bitness) {
    SCOPED_TRACE(bitness.name);
    EXPECT_FALSE(ClassesKeyExists(kClassKey, bitness.view));
    EXPECT_FALSE(ClassesKeyExists(kFilterKey, bitness.view));
  }

  Bitness m_32{"32-bit", KEY_WOW64_32KEY, WindowsPath(VK_WIN32_MODULE_FILE), Wow64SystemDirectory()};
  Bitness m_64{"64-bit", KEY_WOW64_64KEY, ModuleFile(), SystemDirectory()};
};

TEST_F(SideBySideRegistration, EachRegsvr32WritesItsOwnView) {
  Register(m_32);
  ExpectRegistered(m_32);
  ExpectAbsent(m_64);

  Register(m_64);
  ExpectRegistered(m_64);
  ExpectRegistered(m_32);
}

TEST_F(SideBySideRegistration, RemovingOneLeavesTheOther) {
  Register(m_32);
  Register(m_64);
  Unregister(m_32);
  ExpectAbsent(m_32);
  ExpectRegistered(m_64);

  Register(m_32);
  Unregister(m_64);
  ExpectAbsent(m_64);
  ExpectRegistered(m_32);
}

// Registering twice in one view leaves the other's record as it was.
TEST_F(SideBySideRegistration, ReregisteringOneKeepsTheOther) {
  Register(m_64);
  Register(m_32);
  Register(m_32);
  ExpectRegistered(m_64);
  ExpectRegistered(m_32);
}

}  // namespace
