// framegrab's words to its user: the usage, the version, and what went wrong,
// said as the user can act on it rather than as a bare result code. Each error
// is one line "framegrab: ..." on stderr; only a command-line mistake is
// followed by the usage.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <string>

#include "frame_capture.h"

// framegrab's exit code after a run that went wrong.
constexpr int kExitFailure = 1;

extern const wchar_t kUsage[];
extern const wchar_t kVersionLine[];
// After a command-line mistake: where the usage is, rather than all of it.
extern const wchar_t kUsageHint[];

// What `hr` means, in words: the system's text for a Windows error, ours for
// the graph's codes, the bare code only for what neither knows.
std::wstring ErrorText(HRESULT hr);

// Says "framegrab: `what`: " and ErrorText(hr) on stderr; gives kExitFailure.
int Fail(const wchar_t* what, HRESULT hr);

// Why the filter cannot be created when its class is not registered for this
// program's bitness: the other bitness's registration, if any, is named.
std::wstring NotRegisteredText();

// Why no graph could be built from the file at `path` at all.
std::wstring UnreadableFileText(const wchar_t* path, HRESULT hr);

// Why a file's video does not reach the filter, from `declared`, the subtype
// the file's own header names: no splitter hands on a type the filter takes
// itself, or no decoder turns the stream into one. Lines without the
// "framegrab: ".
std::wstring RefusedVideoText(const wchar_t* path, const GUID& declared);

// Why the graph builder never finished connecting the file: the decoder it put
// in found no picture in the stream within `waitedMs`. `declared` as above
// (GUID_NULL: the header names none).
std::wstring StuckDecoderText(const wchar_t* path, const GUID& declared, DWORD waitedMs);

// The summary line's note on the row that an odd height lost, "" when none
// was: the type `capture`'s input is connected with beside the frame's record.
std::wstring DroppedRowNote(IBaseFilter* capture, const FrameCaptureInfo& info);
