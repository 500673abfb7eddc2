#pragma once
// A process-loopback audio client over PulseAudio: one record stream per sink input of the
// target process tree (each on its sink's monitor, limited to that input), converted by the
// server to 44100 Hz stereo 16-bit, mixed into packets of 10 ms and served through the
// IAudioClient and IAudioCaptureClient calls. While nothing plays, a steady 10 ms clock
// produces silent packets instead.
//
// Threads: the PulseAudio main loop thread (owned here, started by Connect, stopped by the
// destructor) runs every stream callback; the silence clock thread is started by Start and
// joined by Stop. Lock order: the main loop lock, then packetLock, then the platform's kernel
// lock (SetEvent).

#include <pulse/pulseaudio.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "capture_platform.h"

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
    struct Packet {
        std::vector<BYTE> data;
        UINT32 frames;
        DWORD flags;
    };
    // One monitored sink input; its samples are added into the mix from cursor on.
    struct Source {
        pa_stream* stream = nullptr;
        UINT64 cursor = 0;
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
    void Attach(uint32_t sinkInput, const char* monitorSource);
    void Mix(Source& source, const int16_t* samples, size_t frames);
    void EmitReadyPackets();

    // With packetLock held.
    void Enqueue(Packet packet);
    void RunSilenceClock();

    std::atomic<ULONG> references{1};
    const pid_t target;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    bool initialized = false;
    // Read by the main loop thread's callbacks.
    std::atomic<bool> running{false};
    HANDLE event = nullptr;

    // Guarded by the main loop lock.
    std::map<uint32_t, Source> sources;
    std::map<uint32_t, uint32_t> pendingInputs;  // sink input -> its sink, awaiting the sink
    std::vector<int32_t> mix;                    // interleaved sums from mixBase on
    UINT64 mixBase = 0;

    std::mutex packetLock;
    std::condition_variable clockChanged;
    std::deque<Packet> packets;
    bool bufferHeld = false;
    bool discontinuity = false;
    std::chrono::steady_clock::time_point lastData{};
    std::atomic<bool> serverLost{false};
    bool clockRunning = false;
    std::thread silenceClock;
};

}  // namespace linux_platform
