#pragma once
// The Win32, COM, Media Foundation and Core Audio names that the capture object uses: the
// mingw-w64 headers, plus the process-loopback activation declarations they lack, written
// from the documented ABI.

#include <windows.h>

#include <objidl.h>
#include <propidl.h>

// Media Foundation before Core Audio: both include media headers that define some of the same
// types, and only this order lets them agree.
#include <mfapi.h>
#include <mferror.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#ifndef ERROR_ASSERTION_FAILURE
#define ERROR_ASSERTION_FAILURE 668L
#endif

#include "process_loopback_activation.h"
