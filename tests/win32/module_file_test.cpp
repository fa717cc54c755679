// The module file as users receive it: its exports, the DLLs it needs and its
// version resource.
#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module_under_test.h"

namespace {

TEST(ModuleFile, ExportsTheFiveEntryPointsByPlainName) {
  LoadedModule module;
  ASSERT_NE(module.handle(), nullptr);
  for (const char* name :
       {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer", "DllMain"}) {
    EXPECT_NE(module.Export(name), nullptr) << name;
  }
  EXPECT_EQ(module.Export("DllGetClassObject@12"), nullptr) << "decorated names must not leak out";
}

std::wstring Lowercase(const char* text) {
  std::wstring lower;
  for (const char* c = text; *c; ++c) lower += static_cast<wchar_t>(std::towlower(static_cast<unsigned char>(*c)));
  return lower;
}

// The names in the import directory of a loaded image.
std::vector<std::wstring> ImportedDlls(HMODULE module) {
  std::vector<std::wstring> names;
  const BYTE* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return names;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return names;
  for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    names.push_back(Lowercase(reinterpret_cast<const char*>(base + entry->Name)));
  }
  return names;
}

#if defined(_WIN64)
constexpr WORD kBuildMachine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr WORD kBuildMachine = IMAGE_FILE_MACHINE_I386;
#endif

// A process loads only a module of its own bitness.
TEST(ModuleFile, IsBuiltForTheProcessorOfItsBuild) {
  LoadedModule module;
  ASSERT_NE(module.handle(), nullptr);
  const BYTE* base = reinterpret_cast<const BYTE*>(module.handle());
  const auto* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, kBuildMachine);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR_MAGIC);
}

// A user's machine has these; it has no compiler runtime DLLs.
TEST(ModuleFile, ImportsWindowsSystemDllsOnly) {
  LoadedModule module;
  ASSERT_NE(module.handle(), nullptr);
  const std::vector<std::wstring> imports = ImportedDlls(module.handle());
  ASSERT_FALSE(imports.empty());
  const std::vector<std::wstring> system = {L"kernel32.dll", L"user32.dll",   L"advapi32.dll",
                                            L"ole32.dll",    L"oleaut32.dll", L"msvcrt.dll"};
  for (const std::wstring& name : imports) {
    bool known = false;
    for (const std::wstring& allowed : system) known = known || name == allowed;
    EXPECT_TRUE(known) << "imports " << std::string(name.begin(), name.end());
  }
}

class ModuleVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(ModuleFile().c_str(), &handle);
    ASSERT_GT(size, 0u) << "no version resource";
    m_info.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(ModuleFile().c_str(), 0, size, m_info.data()));
  }

  // The block at `path`, or null.
  const void* Query(const wchar_t* path, UINT* length) {
    void* value = nullptr;
    *length = 0;
    return VerQueryValueW(m_info.data(), path, &value, length) ? value : nullptr;
  }

  std::vector<BYTE> m_info;
};

TEST_F(ModuleVersionTest, FixedPartNamesVersion1_1_0_17OfAWindowsDll) {
  UINT length = 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", &length));
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000011u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000011u);
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(ModuleVersionTest, OneTranslationForLanguage3409InUnicode) {
  UINT length = 0;
  const auto* translation = static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation", &length));
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(translation[0], 0x3409);
  EXPECT_EQ(translation[1], 1200);
}

struct VersionString {
  const wchar_t* name;
  const wchar_t* value;
};

class ModuleVersionStrings : public ModuleVersionTest, public ::testing::WithParamInterface<VersionString> {};

TEST_P(ModuleVersionStrings, HoldsTheExactText) {
  const VersionString& expected = GetParam();
  const std::wstring path = std::wstring(L"\\StringFileInfo\\340904B0\\") + expected.name;
  UINT length = 0;
  const auto* text = static_cast<const wchar_t*>(Query(path.c_str(), &length));
  ASSERT_NE(text, nullptr) << "missing";
  // The length counts characters; trailing terminators are not part of the text.
  std::wstring value(text, length);
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  EXPECT_EQ(value, expected.value);
}

INSTANTIATE_TEST_SUITE_P(Module, ModuleVersionStrings,
                         ::testing::Values(VersionString{L"CompanyName", L"velcora"},
                                           VersionString{L"FileDescription", L"VelKestravindlor"},
                                           VersionString{L"InternalName", L"VelKestravindlor"},
                                           VersionString{L"OriginalFilename", L"VelKestravindlor.ax"},
                                           VersionString{L"ProductName", L"Velcora VelKestravindlor"},
                                           VersionString{L"FileVersion", L"1.1.0.17"},
                                           VersionString{L"ProductVersion", L"1.1.0.17"},
                                           VersionString{L"Comments", L""}, VersionString{L"LegalTrademarks", L""},
                                           VersionString{L"PrivateBuild", L""}, VersionString{L"SpecialBuild", L""}),
                         [](const ::testing::TestParamInfo<VersionString>& testCase) {
                           const std::wstring name = testCase.param.name;
                           return std::string(name.begin(), name.end());
                         });

}  // namespace
