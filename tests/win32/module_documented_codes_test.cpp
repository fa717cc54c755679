// The result codes README.txt lists, against the header and the module: every
// code listed has the value the header gives it, every code the filter returns
// is listed, and where a filter fresh from the module can be made to return a
// code, the call the list names returns exactly that.
#include <windows.h>

#include <dshow.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <string>

#include "frame_capture.h"
#include "module_under_test.h"

namespace {

struct DocumentedCode {
  HRESULT value;
  // Makes the fresh filter return the code; null where only a graph can.
  std::function<HRESULT(IBaseFilter*, IFrameCapture3*)> provoke;
};

std::map<std::string, DocumentedCode> CodesTheFilterReturns() {
  return {
      {"E_POINTER", {E_POINTER, [](IBaseFilter*, IFrameCapture3* c) { return c->GetFrameInfo(nullptr); }}},
      {"E_INVALIDARG",
       {E_INVALIDARG, [](IBaseFilter*, IFrameCapture3* c) { return c->SetFrameQueue(0, FRAME_CAPTURE_QUEUE_LATEST); }}},
      {"E_FAIL",
       {E_FAIL,
        [](IBaseFilter*, IFrameCapture3* c) {
          ULONG count = 0;
          return c->CopyFrame(nullptr, &count);
        }}},
      {"E_OUTOFMEMORY", {E_OUTOFMEMORY, nullptr}},
      {"VFW_E_NOT_STOPPED",
       {VFW_E_NOT_STOPPED,
        [](IBaseFilter* f, IFrameCapture3* c) {
          if (FAILED(f->Pause())) return E_UNEXPECTED;
          const HRESULT hr = c->SetFrameQueue(2, FRAME_CAPTURE_QUEUE_EVERY);
          f->Stop();
          return hr;
        }}},
      {"HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)", {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), nullptr}},
      {"FRAME_CAPTURE_E_TIMEOUT", {FRAME_CAPTURE_E_TIMEOUT, nullptr}},
      {"FRAME_CAPTURE_E_NO_MORE_FRAMES",
       {FRAME_CAPTURE_E_NO_MORE_FRAMES,
        [](IBaseFilter*, IFrameCapture3* c) {
          ULONGLONG sequence = 0;
          return c->WaitForFrame(0, 0, &sequence);
        }}},
      {"FRAME_CAPTURE_E_LOCK_LIMIT", {FRAME_CAPTURE_E_LOCK_LIMIT, nullptr}},
      {"FRAME_CAPTURE_E_NOT_LOCKED",
       {FRAME_CAPTURE_E_NOT_LOCKED, [](IBaseFilter*, IFrameCapture3* c) { return c->UnlockFrame(1); }}},
      // The platform's, met on the way to the filter.
      {"REGDB_E_CLASSNOTREG", {REGDB_E_CLASSNOTREG, nullptr}},
      {"VFW_E_CANNOT_CONNECT", {VFW_E_CANNOT_CONNECT, nullptr}},
      {"VFW_E_NO_ACCEPTABLE_TYPES", {VFW_E_NO_ACCEPTABLE_TYPES, nullptr}},
      {"VFW_E_TYPE_NOT_ACCEPTED", {VFW_E_TYPE_NOT_ACCEPTED, nullptr}},
  };
}

// "NAME (0x8007007A)" in the README's list of result codes.
std::map<std::string, unsigned long> CodesInReadme() {
  std::map<std::string, unsigned long> codes;
  FILE* file = std::fopen(VK_README_FILE, "rb");
  if (!file) return codes;
  std::string text;
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  const size_t start = text.find("Result codes:");
  const size_t end = text.find("The media type table's rows");
  if (start == std::string::npos || end == std::string::npos || end < start) return codes;
  const std::string list = text.substr(start, end - start);
  const std::regex code(R"(([A-Z][A-Z0-9_]*(\([A-Z_]+\))?) \((0x[0-9A-F]{8})\))");
  for (std::sregex_iterator it(list.begin(), list.end(), code), done; it != done; ++it) {
    codes[(*it)[1].str()] = std::stoul((*it)[3].str(), nullptr, 16);
  }
  return codes;
}

TEST(ModuleDocumentedCodes, TheReadmeListsEveryCodeWithItsValueAndTheModuleReturnsIt) {
  const std::map<std::string, unsigned long> documented = CodesInReadme();
  ASSERT_FALSE(documented.empty()) << "no result codes read from " << VK_README_FILE;
  const std::map<std::string, DocumentedCode> returned = CodesTheFilterReturns();
  for (const auto& [name, value] : documented) {
    const auto known = returned.find(name);
    ASSERT_NE(known, returned.end()) << name << " is listed but the test does not know it";
    EXPECT_EQ(static_cast<unsigned long>(known->second.value), value) << name << " is listed with another value";
  }
  for (const auto& [name, code] : returned) {
    EXPECT_EQ(documented.count(name), 1u) << name << " is missing from the list";
  }

  ComScope com;
  LoadedModule module;
  ASSERT_NE(module.handle(), nullptr) << "cannot load the module";
  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK,
            module.GetClassObject(CLSID_FrameCaptureFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  factory->Release();
  IFrameCapture3* capture = nullptr;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IFrameCapture3, reinterpret_cast<void**>(&capture)));
  for (const auto& [name, code] : returned) {
    if (code.provoke) {
      EXPECT_EQ(code.value, code.provoke(filter, capture)) << name;
    }
  }
  capture->Release();
  filter->Release();
}

}  // namespace
