#pragma once
// IUnknown for the platform's own heap objects that implement one interface: the count starts
// at 1 for the creator and the object deletes itself when it reaches 0.

#include <atomic>

#include "capture_platform.h"

namespace linux_platform {

template <class Interface, const IID& kInterfaceId = IID_IUnknown>
class HeapUnknown : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = nullptr;
        if (!(riid == IID_IUnknown || riid == kInterfaceId)) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG remaining = --references_;
        if (remaining == 0) delete this;
        return remaining;
    }

  protected:
    virtual ~HeapUnknown() = default;

  private:
    std::atomic<ULONG> references_{1};
};

}  // namespace linux_platform
