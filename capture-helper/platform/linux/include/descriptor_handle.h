#pragma once
// Linux only: a file handle that owns an open descriptor (CloseHandle closes it).

#include "capture_platform.h"

HANDLE HandleFromDescriptor(int descriptor);
