#include "AgileComObject.h"

AgileComObject::AgileComObject() {
    IUnknown* freeThreaded = nullptr;
    if (SUCCEEDED(CoCreateFreeThreadedMarshaler(nullptr, &freeThreaded))) {
        void* queried = nullptr;
        if (FAILED(freeThreaded->QueryInterface(IID_IMarshal, &queried))) queried = nullptr;
        marshaler = static_cast<IMarshal*>(queried);
        freeThreaded->Release();
    }
}

AgileComObject::~AgileComObject() {
    if (marshaler) marshaler->Release();
}

ULONG AgileComObject::AddRef() {
    return static_cast<ULONG>(referenceCount.Increment());
}

ULONG AgileComObject::Release() {
    const LONG remaining = referenceCount.Decrement();
    if (remaining == 0) delete this;
    return static_cast<ULONG>(remaining);
}

HRESULT AgileComObject::GetUnmarshalClass(REFIID riid, void* pv, DWORD destContext,
                                          void* pvDestContext, DWORD marshalFlags, CLSID* classId) {
    if (!marshaler) return E_OUTOFMEMORY;
    return marshaler->GetUnmarshalClass(riid, pv, destContext, pvDestContext, marshalFlags,
                                        classId);
}

HRESULT AgileComObject::GetMarshalSizeMax(REFIID riid, void* pv, DWORD destContext,
                                          void* pvDestContext, DWORD marshalFlags, DWORD* size) {
    if (!marshaler) return E_OUTOFMEMORY;
    return marshaler->GetMarshalSizeMax(riid, pv, destContext, pvDestContext, marshalFlags, size);
}

HRESULT AgileComObject::MarshalInterface(IStream* stream, REFIID riid, void* pv, DWORD destContext,
                                         void* pvDestContext, DWORD marshalFlags) {
    if (!marshaler) return E_OUTOFMEMORY;
    return marshaler->MarshalInterface(stream, riid, pv, destContext, pvDestContext, marshalFlags);
}

HRESULT AgileComObject::UnmarshalInterface(IStream* stream, REFIID riid, void** object) {
    if (!marshaler) return E_OUTOFMEMORY;
    return marshaler->UnmarshalInterface(stream, riid, object);
}

HRESULT AgileComObject::ReleaseMarshalData(IStream* stream) {
    if (!marshaler) return E_OUTOFMEMORY;
    return marshaler->ReleaseMarshalData(stream);
}

HRESULT AgileComObject::DisconnectObject(DWORD reserved) {
    if (!marshaler) return E_OUTOFMEMORY;
    return marshaler->DisconnectObject(reserved);
}
