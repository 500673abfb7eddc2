#include "capture_platform.h"
HRESULT ActivateAudioInterfaceAsync(PCWSTR, REFIID, PROPVARIANT*,
                                    IActivateAudioInterfaceCompletionHandler*,
                                    IActivateAudioInterfaceAsyncOperation** operation) {
    *operation = nullptr;
    return AUDCLNT_E_SERVICE_NOT_RUNNING;
}
