#pragma once
// The COM plumbing of an agile object: a saturating reference count, and IMarshal answered
// by the system's free-threaded marshaler so that any thread may call the object directly.
// A derived class adds its own QueryInterface table.

#include "ReferenceCount.h"
#include "capture_platform.h"

class AgileComObject : public IMarshal {
  public:
    AgileComObject(const AgileComObject&) = delete;
    AgileComObject& operator=(const AgileComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override;
    // Destroys the object when the count reaches 0.
    ULONG STDMETHODCALLTYPE Release() override;

    // Each forwards to the free-threaded marshaler, or fails with E_OUTOFMEMORY without one.
    HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID riid, void* pv, DWORD destContext,
                                                void* pvDestContext, DWORD marshalFlags,
                                                CLSID* classId) override;
    HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID riid, void* pv, DWORD destContext,
                                                void* pvDestContext, DWORD marshalFlags,
                                                DWORD* size) override;
    HRESULT STDMETHODCALLTYPE MarshalInterface(IStream* stream, REFIID riid, void* pv,
                                               DWORD destContext, void* pvDestContext,
                                               DWORD marshalFlags) override;
    HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream* stream, REFIID riid,
                                                 void** object) override;
    HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD reserved) override;

    virtual ~AgileComObject();

  protected:
    AgileComObject();

    LONG ReferenceCountValue() const { return referenceCount.Value(); }

  private:
    IMarshal* marshaler = nullptr;
    ReferenceCount referenceCount{1};
};
