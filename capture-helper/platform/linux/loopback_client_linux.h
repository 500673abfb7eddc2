#pragma once
// A process-loopback audio client over PulseAudio: one record stream per sink input of the
// target process tree (each on its sink's monitor, limited to that input), converted by the
// server to 44100 Hz stereo 16-bit, mixed on one timeline (StreamMix) and served as packets of
// what has arrived through the IAudioClient and IAudioCaptureClient calls. The server hands a
// block over in pieces, each with a read callback of its own: a deferred event hands the mix
// on once the main loop has dispatched them all, as one packet, with one signal of the event.
// A timer on the main loop ticks every 10 ms while nothing plays, moving the timeline on;
// while streams flow it wakes only when the first of them would stall.
//
// Threads: the PulseAudio main loop thread (owned here, started by Connect, stopped by the
// destructor) runs every stream callback and the tick. Lock order: the main loop lock, then
// packetLock; the platform's kernel lock (SetEvent) is taken after packetLock is let go.

#include <pulse/pulseaudio.h>
#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>

#include "capture_platform.h"
#include "packet_queue_linux.h"
#include "stream_mix_linux.h"

namespace linux_platform {

class LoopbackClient final : public IAudioClient, public IAudioCaptureClient {
  public:
    explicit LoopbackClient(pid_t target);

    // Connects to the server; fails with AUDCLNT_E_SERVICE_NOT_RUNNING when none answers.
    HRESULT Connect();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE shareMode, DWORD streamFlags,
                                         REFERENCE_TIME bufferDuration, REFERENCE_TIME periodicity,
                                         const WAVEFORMATEX* format,
                                         const GUID* audioSessionGuid) override;
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override;
    HRESULT STDMETHODCALLTYPE Start() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) override;
    HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** service) override;

    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags,
                                        UINT64* devicePosition, UINT64* counterPosition) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames) override;
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override;

  private:
    struct PendingInput {
        uint32_t sink;
        bool corked;
    };

    ~LoopbackClient();

    // Main loop thread, with the main loop lock held.
    static void OnContextState(pa_context* context, void* self);
    static void OnSinkInputEvent(pa_context* context, pa_subscription_event_type_t type,
                                 uint32_t index, void* self);
    static void OnSinkInput(pa_context* context, const pa_sink_input_info* info, int eol,
                            void* self);
    static void OnSinkOfInput(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnStreamData(pa_stream* stream, size_t bytes, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnHandOn(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void OnTick(pa_mainloop_api* api, pa_time_event* event, const struct timeval* due,
                       void* self);
    void Attach(uint32_t sinkInput, const PendingInput& input, const char* monitorSource);
    // Hands the mix's packets on to the queue and signals the event once.
    void Forward();

    std::atomic<ULONG> references{1};
    const pid_t target;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    bool initialized = false;
    // Read by the main loop thread's callbacks.
    std::atomic<bool> running{false};
    HANDLE event = nullptr;

    // Guarded by the main loop lock.
    std::map<uint32_t, pa_stream*> streams;          // by sink input, the mix's source id
    std::map<uint32_t, PendingInput> pendingInputs;  // sink input -> awaiting its sink's info
    StreamMix mix;
    pa_defer_event* handOn = nullptr;  // enabled while delivered pieces wait to be handed on
    pa_time_event* tick = nullptr;
    pa_usec_t tickDue = 0;

    std::mutex packetLock;
    PacketQueue packets;
    bool bufferHeld = false;
    std::atomic<bool> serverLost{false};
};

}  // namespace linux_platform
