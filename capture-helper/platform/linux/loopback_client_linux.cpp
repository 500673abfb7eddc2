#include "loopback_client_linux.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/standard_error.h"
#include "process_tree_linux.h"

namespace linux_platform {

namespace {

constexpr UINT32 kSampleRate = StreamMix::kSampleRate;
constexpr UINT32 kChannels = StreamMix::kChannels;
constexpr UINT32 kFrameBytes = 4;
constexpr pa_usec_t kPeriod = StreamMix::kPeriodMicros;
// Ticks that came late are caught up with, back to back, up to this far behind.
constexpr pa_usec_t kLongestCatchUp = PA_USEC_PER_SEC;
// What waits here for the drain while the reader of standard output falls behind, or after a
// stall of this process, when the server hands over at once what it held meanwhile (as much as
// it can hold: PulseAudio's most, 4 MiB, is about 24 s of audio).
constexpr UINT32 kBufferFrames = 10 * kSampleRate;

const pa_sample_spec kSpec{PA_SAMPLE_S16LE, kSampleRate, kChannels};

pid_t ProcessIdOf(const pa_proplist* properties) {
    const char* value = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    return value ? static_cast<pid_t>(std::strtol(value, nullptr, 10)) : 0;
}

// The server gives a record stream no word of what it could not hold; what is dropped here (a
// stalled stream's late audio, packets that waited too long) is told.
void ReportLostAudio(UINT32 frames) {
    char text[96];
    std::snprintf(text, sizeof text, "Áudio perdido: %u quadros (%.2f s).\n",
                  static_cast<unsigned>(frames), double(frames) / kSampleRate);
    common::write_standard_error(text);
}

}  // namespace

LoopbackClient::LoopbackClient(pid_t targetProcess)
    : target(targetProcess), packets(kBufferFrames) {}

LoopbackClient::~LoopbackClient() {
    Stop();
    if (mainloop) {
        pa_threaded_mainloop_stop(mainloop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_free(mainloop);
    }
}

HRESULT LoopbackClient::Connect() {
    mainloop = pa_threaded_mainloop_new();
    if (!mainloop) return E_OUTOFMEMORY;
    context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Sonquill");
    if (!context) return E_OUTOFMEMORY;
    pa_context_set_state_callback(context, OnContextState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return AUDCLNT_E_SERVICE_NOT_RUNNING;
    }
    pa_threaded_mainloop_lock(mainloop);
    if (pa_threaded_mainloop_start(mainloop) < 0) {
        pa_threaded_mainloop_unlock(mainloop);
        return E_FAIL;
    }
    pa_context_state_t state;
    while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(state)) {
        pa_threaded_mainloop_wait(mainloop);
    }
    pa_threaded_mainloop_unlock(mainloop);
    return state == PA_CONTEXT_READY ? S_OK : AUDCLNT_E_SERVICE_NOT_RUNNING;
}

void LoopbackClient::OnContextState(pa_context* context, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        // The server went away: the device is gone.
        client->serverLost = true;
    }
    pa_threaded_mainloop_signal(client->mainloop, 0);
}

HRESULT LoopbackClient::QueryInterface(REFIID riid, void** object) {
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IAudioClient) {
        *object = static_cast<IAudioClient*>(this);
    } else if (riid == IID_IAudioCaptureClient) {
        *object = static_cast<IAudioCaptureClient*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG LoopbackClient::AddRef() {
    return ++references;
}

ULONG LoopbackClient::Release() {
    const ULONG remaining = --references;
    if (remaining == 0) delete this;
    return remaining;
}

HRESULT LoopbackClient::Initialize(AUDCLNT_SHAREMODE shareMode, DWORD streamFlags, REFERENCE_TIME,
                                   REFERENCE_TIME, const WAVEFORMATEX* format, const GUID*) {
    if (initialized) return AUDCLNT_E_ALREADY_INITIALIZED;
    if (!format) return E_POINTER;
    // The server converts whatever plays into exactly this format, and nothing else is offered.
    const bool supported =
        shareMode == AUDCLNT_SHAREMODE_SHARED && (streamFlags & AUDCLNT_STREAMFLAGS_LOOPBACK) &&
        format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels == kChannels &&
        format->nSamplesPerSec == kSampleRate && format->wBitsPerSample == 16 &&
        format->nBlockAlign == kFrameBytes;
    if (!supported) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    initialized = true;
    return S_OK;
}

HRESULT LoopbackClient::GetBufferSize(UINT32* frames) {
    if (!initialized) return AUDCLNT_E_NOT_INITIALIZED;
    *frames = kBufferFrames;
    return S_OK;
}

HRESULT LoopbackClient::SetEventHandle(HANDLE handle) {
    if (!initialized) return AUDCLNT_E_NOT_INITIALIZED;
    if (!handle) return E_INVALIDARG;
    event = handle;
    return S_OK;
}

HRESULT LoopbackClient::GetService(REFIID riid, void** service) {
    *service = nullptr;
    if (!initialized) return AUDCLNT_E_NOT_INITIALIZED;
    if (!(riid == IID_IAudioCaptureClient)) return E_NOINTERFACE;
    return QueryInterface(riid, service);
}

HRESULT LoopbackClient::Start() {
    if (!initialized) return AUDCLNT_E_NOT_INITIALIZED;
    if (!event) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
    if (running) return AUDCLNT_E_NOT_STOPPED;
    if (serverLost) return AUDCLNT_E_SERVICE_NOT_RUNNING;
    running = true;

    pa_threaded_mainloop_lock(mainloop);
    pa_context_set_subscribe_callback(context, OnSinkInputEvent, this);
    pa_operation_unref(
        pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    pa_operation_unref(pa_context_get_sink_input_info_list(context, OnSinkInput, this));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
    handOn = api->defer_new(api, OnHandOn, this);
    api->defer_enable(handOn, 0);
    tickDue = pa_rtclock_now() + kPeriod;
    tick = pa_context_rttime_new(context, tickDue, OnTick, this);
    pa_threaded_mainloop_unlock(mainloop);
    return S_OK;
}

HRESULT LoopbackClient::Stop() {
    if (!running) return S_FALSE;
    running = false;

    pa_threaded_mainloop_lock(mainloop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
    if (tick) api->time_free(tick);
    tick = nullptr;
    if (handOn) api->defer_free(handOn);
    handOn = nullptr;
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    for (auto& [index, stream] : streams) {
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    streams.clear();
    pendingInputs.clear();
    mix.Clear();
    pa_threaded_mainloop_unlock(mainloop);
    return S_OK;
}

void LoopbackClient::OnSinkInputEvent(pa_context* context, pa_subscription_event_type_t type,
                                      uint32_t index, void* self) {
    // A new input may belong to the tree; a changed one may have been paused or resumed.
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_CHANGE) return;
    pa_operation_unref(pa_context_get_sink_input_info(context, index, OnSinkInput, self));
}

void LoopbackClient::OnSinkInput(pa_context* context, const pa_sink_input_info* info, int eol,
                                 void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    if (eol != 0 || !info || !client->running) return;
    const bool corked = info->corked != 0;
    if (client->streams.count(info->index)) {
        client->mix.SetCorked(info->index, corked);
        return;
    }
    if (const auto pending = client->pendingInputs.find(info->index);
        pending != client->pendingInputs.end()) {
        pending->second.corked = corked;
        return;
    }
    const pid_t owner = ProcessIdOf(info->proplist);
    if (owner == 0 || ProcessTree(client->target).count(owner) == 0) return;
    client->pendingInputs[info->index] = PendingInput{info->sink, corked};
    pa_operation_unref(pa_context_get_sink_info_by_index(context, info->sink, OnSinkOfInput, self));
}

void LoopbackClient::OnSinkOfInput(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    if (eol != 0 || !info || !client->running) return;
    for (auto pending = client->pendingInputs.begin(); pending != client->pendingInputs.end();) {
        if (pending->second.sink == info->index) {
            client->Attach(pending->first, pending->second, info->monitor_source_name);
            pending = client->pendingInputs.erase(pending);
        } else {
            ++pending;
        }
    }
}

void LoopbackClient::Attach(uint32_t sinkInput, const PendingInput& input,
                            const char* monitorSource) {
    pa_stream* stream = pa_stream_new(context, "Sonquill loopback", &kSpec, nullptr);
    if (!stream) return;
    pa_stream_set_monitor_stream(stream, sinkInput);
    pa_stream_set_read_callback(stream, OnStreamData, this);
    pa_stream_set_state_callback(stream, OnStreamState, this);
    // One period per fragment: the server's default fragment would deliver in bursts.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = StreamMix::kPeriodFrames * kFrameBytes;
    if (pa_stream_connect_record(
            stream, monitorSource, &attributes,
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        pa_stream_unref(stream);
        return;
    }
    streams[sinkInput] = stream;
    mix.Add(sinkInput, input.corked);
}

void LoopbackClient::OnStreamState(pa_stream* stream, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
    for (auto source = client->streams.begin(); source != client->streams.end(); ++source) {
        if (source->second == stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            client->mix.Remove(source->first);
            client->streams.erase(source);
            client->Forward();
            return;
        }
    }
}

void LoopbackClient::OnStreamData(pa_stream* stream, size_t, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    uint32_t source = PA_INVALID_INDEX;
    for (const auto& [index, candidate] : client->streams) {
        if (candidate == stream) source = index;
    }
    const pa_usec_t now = pa_rtclock_now();
    const void* data = nullptr;
    size_t bytes = 0;
    // An empty queue peeks as no data of no length.
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        // A hole (data == null) is silence of that length.
        client->mix.Deliver(source, static_cast<const int16_t*>(data), bytes / kFrameBytes, now);
        pa_stream_drop(stream);
    }
    // The main loop runs deferred events once it has dispatched what the server sent.
    pa_threaded_mainloop_get_api(client->mainloop)->defer_enable(client->handOn, 1);
}

void LoopbackClient::OnHandOn(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    api->defer_enable(event, 0);
    client->mix.HandOn();
    client->Forward();
}

void LoopbackClient::OnTick(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    if (client->serverLost) return;
    const pa_usec_t now = pa_rtclock_now();
    const bool onTime = now < client->tickDue + kPeriod / 2;
    client->mix.Tick(now, onTime);
    client->Forward();
    if (!client->mix.Flowing()) {
        // Late ticks catch up, so that silence keeps time; after a long sleep the clock starts
        // anew.
        client->tickDue += kPeriod;
        if (client->tickDue + kLongestCatchUp < now) client->tickDue = now + kPeriod;
    } else if (onTime) {
        client->tickDue = client->mix.StallDue();
    } else {
        // Data that waited while this process did not run is read first.
        client->tickDue = now + kPeriod;
    }
    pa_context_rttime_restart(client->context, client->tick, client->tickDue);
}

void LoopbackClient::Forward() {
    if (const uint64_t dropped = mix.TakeDroppedFrames(); dropped > 0) {
        ReportLostAudio(static_cast<UINT32>(std::min<uint64_t>(dropped, UINT32_MAX)));
    }
    std::deque<StreamMix::Packet> mixed = mix.TakePackets();
    if (mixed.empty()) return;
    {
        const std::lock_guard guard(packetLock);
        for (StreamMix::Packet& packet : mixed) {
            const DWORD flags = packet.samples.empty() ? AUDCLNT_BUFFERFLAGS_SILENT : 0;
            packets.Push({std::move(packet.samples), packet.frames, flags});
        }
    }
    // One drain takes them all; it finds packetLock free.
    SetEvent(event);
}

HRESULT LoopbackClient::GetNextPacketSize(UINT32* frames) {
    if (serverLost) return AUDCLNT_E_DEVICE_INVALIDATED;
    const std::lock_guard guard(packetLock);
    *frames = packets.Empty() ? 0 : packets.Front().frames;
    return S_OK;
}

HRESULT LoopbackClient::GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* devicePosition,
                                  UINT64* counterPosition) {
    if (serverLost) return AUDCLNT_E_DEVICE_INVALIDATED;
    UINT32 lost = 0;
    {
        const std::lock_guard guard(packetLock);
        if (bufferHeld) return AUDCLNT_E_OUT_OF_ORDER;
        if (packets.Empty()) {
            *frames = 0;
            return AUDCLNT_S_BUFFER_EMPTY;
        }
        PacketQueue::Packet& packet = packets.Front();
        *data = packet.samples.empty() ? nullptr : reinterpret_cast<BYTE*>(packet.samples.data());
        *frames = packet.frames;
        *flags = packet.flags;
        lost = packet.framesLostBefore;
        if (devicePosition) *devicePosition = 0;
        if (counterPosition) *counterPosition = 0;
        bufferHeld = true;
    }
    // The reader has come to the gap.
    if (lost > 0) ReportLostAudio(lost);
    return S_OK;
}

HRESULT LoopbackClient::ReleaseBuffer(UINT32) {
    const std::lock_guard guard(packetLock);
    if (!bufferHeld) return AUDCLNT_E_OUT_OF_ORDER;
    packets.Pop();
    bufferHeld = false;
    return S_OK;
}

}  // namespace linux_platform
