// Everything of our DirectShow base classes that a filter or module includes.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <vfwmsgs.h>
#include <control.h>
#include <evcode.h>

#include "crit_sec.h"
#include "setup_types.h"
#include "unknown.h"
#include "media_type.h"
#include "media_sample.h"
#include "mem_allocator.h"
#include "base_filter.h"
#include "base_pin.h"
#include "input_pin.h"
#include "output_pin.h"
#include "enum_pins.h"
#include "enum_media_types.h"
#include "transform_pins.h"
#include "transform_filter.h"
#include "class_factory.h"
#include "dll_entry.h"
#include "dll_registration.h"
