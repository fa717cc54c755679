// Names for the video subtypes an AVI file may hold, for the message that says
// why the filter cannot take a file.
#pragma once

#include <windows.h>

#include <string>

struct SubtypeName {
  std::wstring name;    // "I420", "MJPG", "RGB24", or the GUID
  bool compressed;      // not a raw picture format
  const wchar_t* hint;  // how to get a file the filter takes, or null
};

SubtypeName NameSubtype(const GUID& subtype);

// The subtypes the filter takes, for the same message.
extern const wchar_t kAcceptedSubtypes[];
