// ActivateAudioInterfaceAsync for "VAD\Process_Loopback": checks the request, then connects a
// LoopbackClient to the PulseAudio server on a thread of its own and completes there, as
// Windows does. The thread is detached; it ends once it has called the handler.

#include <cstring>
#include <cwchar>
#include <thread>

#include "capture_platform.h"
#include "heap_unknown.h"
#include "loopback_client_linux.h"

namespace linux_platform {

namespace {

class ActivationOperation final : public HeapUnknown<IActivateAudioInterfaceAsyncOperation,
                                                     IID_IActivateAudioInterfaceAsyncOperation> {
  public:
    HRESULT STDMETHODCALLTYPE GetActivateResult(HRESULT* result, IUnknown** activated) override {
        *result = activateResult;
        *activated = client;
        if (client) client->AddRef();
        return S_OK;
    }

    // Set on the activation thread before the handler runs.
    HRESULT activateResult = E_UNEXPECTED;
    IAudioClient* client = nullptr;

  private:
    ~ActivationOperation() override {
        if (client) client->Release();
    }
};

void Complete(ActivationOperation* operation, IActivateAudioInterfaceCompletionHandler* handler,
              DWORD target) {
    auto* client = new LoopbackClient(static_cast<pid_t>(target));
    operation->activateResult = client->Connect();
    if (SUCCEEDED(operation->activateResult)) {
        operation->client = client;
    } else {
        client->Release();
    }
    handler->ActivateCompleted(operation);
    handler->Release();
    operation->Release();
}

}  // namespace

}  // namespace linux_platform

HRESULT ActivateAudioInterfaceAsync(PCWSTR path, REFIID riid, PROPVARIANT* params,
                                    IActivateAudioInterfaceCompletionHandler* handler,
                                    IActivateAudioInterfaceAsyncOperation** operation) {
    using namespace linux_platform;
    if (!operation || !handler || !path || !params) return E_POINTER;
    *operation = nullptr;
    // Process loopback is the only activation this platform offers.
    AUDIOCLIENT_ACTIVATION_PARAMS request{};
    if (std::wcscmp(path, VIRTUAL_AUDIO_DEVICE_PROCESS_LOOPBACK) != 0 ||
        !(riid == IID_IAudioClient) || params->vt != VT_BLOB ||
        params->blob.cbSize != sizeof request || !params->blob.pBlobData) {
        return E_INVALIDARG;
    }
    std::memcpy(&request, params->blob.pBlobData, sizeof request);
    if (request.ActivationType != AUDIOCLIENT_ACTIVATION_TYPE_PROCESS_LOOPBACK ||
        request.ProcessLoopbackParams.ProcessLoopbackMode !=
            PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE) {
        return E_INVALIDARG;
    }

    auto* created = new ActivationOperation;
    created->AddRef();
    handler->AddRef();
    std::thread(Complete, created, handler, request.ProcessLoopbackParams.TargetProcessId).detach();
    *operation = created;
    return S_OK;
}
