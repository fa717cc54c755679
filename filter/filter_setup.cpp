#include "filter_setup.h"

#include "frame_capture.h"
#include "media_types.h"

namespace {

// The record's name field is not const in the platform's declaration, but the
// filter mapper only reads it.
LPWSTR RegisteredName(const WCHAR* name) { return const_cast<LPWSTR>(name); }

}  // namespace

const AMOVIESETUP_PIN kPinSetup[2] = {
    {RegisteredName(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, kInputPinTypeCount,
     &kInputPinTypes[0]},
    {RegisteredName(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, kOutputRowCount,
     &kMediaTypeTable[kFirstOutputRow]},
};

const AMOVIESETUP_FILTER kFilterSetup = {
    &CLSID_FrameCaptureFilter, L"Velcora Kestravindlor Filter 1.0", MERIT_DO_NOT_USE, 2, kPinSetup,
};
