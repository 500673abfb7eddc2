#include "capture_platform.h"

HRESULT CoCreateFreeThreadedMarshaler(IUnknown*, IUnknown** marshaler) {
    *marshaler = nullptr;
    return E_NOTIMPL;
}
