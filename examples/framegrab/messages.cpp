/*
 * Words what the user reads: the usage, the text for an error code, and explanations of why a
 * file, a filter or a decoder did not work. ErrorText is the base for codes: it tries a table of
 * graph codes, then the system's own messages, then the bare number. The longer explanations
 * combine such codes with the subtype a file's header declares and with lists of the input types
 * the filter takes. The functions return strings for the caller to print or extend, except Fail,
 * which prints and gives back the exit code.
 */
#include "messages.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cwchar>
#include <cwctype>

#include "connected_format.h"
#include "console_text.h"
#include "subtype_names.h"
#include "version.h"

// The text contains a literal %d, so it has to be printed as an argument and not used as a format
// string itself.
const wchar_t kUsage[] =
    L"usage: framegrab [options] [INPUT]\n"
    L"  INPUT              any media file the system can play (the graph builder picks the source filter\n"
    L"                     and any decoder); without INPUT, a video capture device\n"
    L"  --frame N          file: frame N, counted from 1 (default 1); device: the Nth frame captured after\n"
    L"                     the graph runs (default 1)\n"
    L"  --count K          K consecutive frames from frame N (default 1); --out then takes a printf-style\n"
    L"                     %d counter (the frame number), otherwise the number is put before the extension\n"
    L"                     (frame.png -> frame-0001.png ... : 4 digits, the frame number)\n"
    L"  --format rgb32|bgr24|gray8|yuv420|i420|nv12\n"
    L"  --matrix auto|bt601|bt709|bt2020  --range auto|limited|full\n"
    L"                     the colours YUV is converted with (default auto: as the video states, else\n"
    L"                     BT.709 for HD, BT.601 for SD, limited range)\n"
    L"  --out FILE         .png or .bmp (rgb32, bgr24, gray8), .yuv (the planes as the format keeps\n"
    L"                     them, no header: yuv420 Y, V, U; i420 Y, U, V; nv12 Y, then U, V pairs);\n"
    L"                     default frame.png / frame.yuv\n"
    L"  --info             prints the filter's whole record of each frame written, one line a frame:\n"
    L"                     \"info frame=N size=... discontinuities=...\", name=value in decimal\n"
    L"  --list-devices     prints \"N: friendly name\" for each video capture device (N from 0) and exits\n"
    L"  --device N|NAME    a device by index (from 0) or by friendly name (default: 0, the first)\n"
    L"  --size WxH         device: ask the device for this size through IAMStreamConfig\n"
    L"  --subtype NAME     device: ask for this subtype (YUY2, UYVY, YV12, RGB24, RGB32, ...)\n"
    L"  --version          prints \"framegrab VERSION\"\n"
    L"  --help, -h, /?     prints this usage to stdout, exit 0\n";

// Adjacent literals are joined at compile time, so VK_VERSION_TEXT has to be a string literal and
// not a variable.
const wchar_t kVersionLine[] = L"framegrab " VK_VERSION_TEXT L"\n";

const wchar_t kUsageHint[] = L"framegrab --help prints the usage\n";

namespace {

// A code and its words, matched by the exact value. The words for VFW_E_TIME_EXPIRED name 30
// seconds outright, which agrees with kPauseTimeoutMs (30000) in file_capture.cpp; a change there
// needs one here.
struct CodeText {
  HRESULT code;
  const wchar_t* text;
};

// The graph's codes that a user meets, which the system has no text for.
const CodeText kGraphCodes[] = {
    {VFW_E_NO_ACCEPTABLE_TYPES, L"the two filters have no media type in common"},
    {VFW_E_CANNOT_CONNECT, L"no filters found that connect them"},
    {VFW_E_TYPE_NOT_ACCEPTED, L"the media type was refused"},
    {VFW_E_NOT_FOUND, L"a filter lacks the pin it needs"},
    {VFW_E_UNKNOWN_FILE_TYPE, L"it is not a media file the system knows"},
    {VFW_E_INVALID_FILE_FORMAT, L"it is not a media file the system can read"},
    {VFW_E_UNSUPPORTED_STREAM, L"the system cannot play its streams"},
    {VFW_E_TIME_EXPIRED, L"it did not get there within 30 seconds"},
    {VFW_E_WRONG_STATE, L"the graph holds no frame"},
    {E_FAIL, L"the component failed without saying why"},
    {E_OUTOFMEMORY, L"out of memory"},
};

// The system's words for a Win32 error, shaped to follow a colon in the middle of a line: "Access
// is denied." with its line break becomes "access is denied". Empty when the system has no message
// for the code.
std::wstring SystemText(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer through the cast
  // argument, and LocalFree returns that buffer. IGNORE_INSERTS is needed because no arguments are
  // given for messages that contain placeholders such as %1. On failure the pointer stays null,
  // which LocalFree accepts.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = text ? text : L"";
  LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.')) words.pop_back();
  if (!words.empty()) words[0] = static_cast<wchar_t>(towlower(words[0]));
  return words;
}

std::wstring Hex(HRESULT hr) {
  wchar_t text[16];
  // HRESULT is signed, so it is cast for %lX. The result is 10 characters, such as 0x80070005, and
  // fits the 16 with its terminator.
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Whether the class is registered in the registry view of the other bitness.
// Where there is none (32-bit Windows), the flag is ignored and this view is
// read, which holds no registration either.
bool RegisteredForTheOtherBitness() {
  // A GUID in text form takes 38 characters with its braces, and the terminator makes 39.
  wchar_t clsid[40];
  StringFromGUID2(CLSID_FrameCaptureFilter, clsid, 40);
  const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
  // Pointer size tells the bitness of this process: a 64-bit one asks for the 32-bit view, a
  // 32-bit one for the 64-bit view.
  const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  HKEY opened = nullptr;
  // A key that exists but cannot be opened counts as not registered too.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | otherView, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// FOURCC subtypes the platform's headers do not all name.
constexpr GUID Fourcc(DWORD code) { return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}; }
// The first character is the lowest byte: 0x30323449 holds 49 34 32 30 from the low end, which
// spells I420. Shorter names are filled up with spaces (0x20).
const GUID kI420 = Fourcc(0x30323449), kHdyc = Fourcc(0x43594448), kY800 = Fourcc(0x30303859), kY8 = Fourcc(0x20203859),
           kGrey = Fourcc(0x59455247);

// The filter's input subtypes; the RGB ones come bottom-up with a positive height.
const GUID* const kYuvInput[] = {&MEDIASUBTYPE_YV12,
                                 &MEDIASUBTYPE_YUY2,
                                 &MEDIASUBTYPE_YUYV,
                                 &MEDIASUBTYPE_UYVY,
                                 &MEDIASUBTYPE_NV12,
                                 &kI420,
                                 &MEDIASUBTYPE_IYUV,
                                 &kHdyc,
                                 &kY800,
                                 &kY8,
                                 &kGrey};
// Kept apart from the YUV list because DroppedRowNote has to know whether a positive height means
// bottom-up rows.
const GUID* const kRgbInput[] = {&MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565,
                                 &MEDIASUBTYPE_RGB555};

// Taking the array by reference lets the compiler deduce its length, so a list can grow without a
// count to update.
template <size_t N>
bool IsOneOf(const GUID& subtype, const GUID* const (&list)[N]) {
  for (const GUID* listed : list) {
    if (IsEqualGUID(subtype, *listed)) return true;
  }
  return false;
}

bool Accepted(const GUID& subtype) { return IsOneOf(subtype, kYuvInput) || IsOneOf(subtype, kRgbInput); }

}  // namespace

// The table comes first, so its words win over the system's for codes that both know. A code that
// neither knows, such as E_UNEXPECTED, comes out as "error 0x8000FFFF".
std::wstring ErrorText(HRESULT hr) {
  for (const CodeText& known : kGraphCodes) {
    if (known.code == hr) return std::wstring(known.text) + L" (" + Hex(hr) + L")";
  }
  // Only codes made from a Win32 error are looked up: 0x80070005 has this facility, and its low 16
  // bits give error 5.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) {
    const std::wstring words = SystemText(HRESULT_CODE(hr));
    if (!words.empty()) return words + L" (" + Hex(hr) + L")";
  }
  return L"error " + Hex(hr);
}

// Returning the exit code lets a caller report and leave in one statement.
int Fail(const wchar_t* what, HRESULT hr) {
  PrintTo(stderr, L"framegrab: %ls: %ls\n", what, ErrorText(hr).c_str());
  return kExitFailure;
}

std::wstring UnreadableFileText(const wchar_t* path, HRESULT hr) {
  // These codes mean that the file was reached but nothing could make video of it. Others, such as
  // a denied access, keep their own words from ErrorText.
  const bool noVideo = hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == VFW_E_CANNOT_CONNECT || hr == VFW_E_UNKNOWN_FILE_TYPE ||
                       hr == VFW_E_INVALID_FILE_FORMAT || hr == VFW_E_UNSUPPORTED_STREAM;
  if (!noVideo) return L"cannot read '" + std::wstring(path) + L"': " + ErrorText(hr);
  return L"'" + std::wstring(path) + L"' holds no video the system can read: it is not a video file, or no " +
         L"installed splitter or decoder reads it (" + Hex(hr) + L")";
}

std::wstring NotRegisteredText() {
  const wchar_t* const mine = sizeof(void*) == 8 ? L"64-bit" : L"32-bit";
  const wchar_t* const other = sizeof(void*) == 8 ? L"32-bit" : L"64-bit";
  const wchar_t* const otherFolder = sizeof(void*) == 8 ? L"x86" : L"x64";
  // Capture asks for this text only after creating the filter failed as not registered, so an
  // entry in the other view means a mismatch of bitness: an in-process filter loads only into a
  // process of its own. A 64-bit framegrab then names the x86 folder, whose program matches the
  // registered filter.
  if (RegisteredForTheOtherBitness()) {
    return std::wstring(L"the filter is registered for ") + other + L" programs only, and this framegrab is " + mine +
           L": run install.cmd as administrator, which registers both, or use " + otherFolder + L"\\framegrab.exe";
  }
  return std::wstring(L"the filter is not registered: run install.cmd from the unpacked archive as administrator") +
         L" (or regsvr32 on the " + mine + L" VelKestravindlor.ax)";
}

// Expects a subtype that was found: ExplainRefusedVideo sends GUID_NULL to UnreadableFileText
// instead. The advice depends on whether the filter itself takes the declared type, because then
// the gap is at the splitter and not at a decoder.
std::wstring RefusedVideoText(const wchar_t* path, const GUID& declared) {
  const SubtypeName name = NameSubtype(declared);
  const std::wstring what = name.name + (name.compressed ? L" (compressed)" : L"");
  if (Accepted(declared)) {
    // The filter would take it as it is: no splitter hands it on.
    return L"no installed splitter offers a media type for the video in '" + std::wstring(path) + L"' (" + what +
           L", by the file's header), so nothing reaches the filter, although it takes " + name.name +
           L".\n"
           L"  Convert it to 32-bit RGB or YUY2, e.g. ffmpeg -i IN -c:v rawvideo -pix_fmt bgra OUT.avi";
  }
  std::wstring text = L"the video in '" + std::wstring(path) + L"' is " + what +
                      L", which no installed decoder turns into a type the filter takes.";
  text += L"\n  It takes uncompressed " + std::wstring(kAcceptedSubtypes) + L".";
  // The hint is optional, and building a wstring from a null pointer is undefined, hence the test.
  if (name.hint) text += L"\n  " + std::wstring(name.hint);
  return text;
}

std::wstring StuckDecoderText(const wchar_t* path, const GUID& declared, DWORD waitedMs) {
  // ConnectWatch passes on whatever the header gave, GUID_NULL included, so that case gets a
  // stand-alone name, counted as compressed and without a hint.
  const SubtypeName name =
      IsEqualGUID(declared, GUID_NULL) ? SubtypeName{L"unknown", true, nullptr} : NameSubtype(declared);
  // The wait is given in whole seconds: 15000 ms is printed as 15, and any remainder would be cut
  // off.
  std::wstring text = L"the video in '" + std::wstring(path) + L"' is " + name.name +
                      (name.compressed ? L" (compressed)" : L"") + L", and the system's decoder found no picture in " +
                      L"it in " + std::to_wstring(waitedMs / 1000) + L" seconds.";
  text += L"\n  It takes uncompressed " + std::wstring(kAcceptedSubtypes) + L".";
  if (name.hint) text += L"\n  " + std::wstring(name.hint);
  return text;
}

// Returns a piece to insert into the summary line, with its own leading comma, or an empty string
// when there is nothing to add, so the caller can append it without a test.
std::wstring DroppedRowNote(IBaseFilter* capture, const FrameCaptureInfo& info) {
  GUID subtype = GUID_NULL;
  BITMAPINFOHEADER source = {};
  if (!ConnectedVideoHeader(capture, &subtype, &source)) return L"";
  // A negative biHeight marks top-down rows, so the sign is removed to get the count and looked at
  // again below for the direction.
  const LONG rows = source.biHeight < 0 ? -source.biHeight : source.biHeight;
  // A source of 1081 rows whose frame has 1080 passes both tests and is noted; equal heights mean
  // nothing was dropped, and an even source has no odd row to lose.
  if (rows == info.height || rows % 2 == 0) return L"";
  // Whole row pairs are kept: the last row in memory goes, which is the top of
  // a bottom-up RGB picture and the bottom of every other.
  const bool bottomUp = IsOneOf(subtype, kRgbInput) && source.biHeight > 0;
  return L", the source's " + std::wstring(bottomUp ? L"top" : L"bottom") + L" row dropped (odd height " +
         std::to_wstring(rows) + L")";
}
