#pragma once
// The Linux IAudioClient declares only the calls the capture object makes.

#include "capture_platform.h"

struct AudioClientBase : IAudioClient {};
