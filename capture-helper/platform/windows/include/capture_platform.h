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

inline constexpr wchar_t VIRTUAL_AUDIO_DEVICE_PROCESS_LOOPBACK[] = L"VAD\\Process_Loopback";

enum AUDIOCLIENT_ACTIVATION_TYPE {
    AUDIOCLIENT_ACTIVATION_TYPE_DEFAULT = 0,
    AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK = 1,
};

enum PROCESS_LOOPBACK_MODE {
    PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE = 0,
    PROCESS_LOOPBACK_MODE_EXCLUDE_TARGET_PROCESS_TREE = 1,
};

struct AUDIOCLIENT_PROCESS_LOOPBACK_PARAMS {
    DWORD TargetProcessId;
    PROCESS_LOOPBACK_MODE ProcessLoopbackMode;
};

struct AUDIOCLIENT_ACTIVATION_PARAMS {
    AUDIOCLIENT_ACTIVATION_TYPE ActivationType;
    AUDIOCLIENT_PROCESS_LOOPBACK_PARAMS ProcessLoopbackParams;
};
static_assert(sizeof(AUDIOCLIENT_ACTIVATION_PARAMS) == 12);
