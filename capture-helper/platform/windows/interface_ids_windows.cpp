// The Core Audio interface ids that no mingw-w64 import library carries: defining
// INITGUID before the headers turns their declarations into definitions, here only.
#include <windows.h>

#include <objbase.h>

#include <initguid.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
