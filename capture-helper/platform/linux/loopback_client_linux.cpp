#include "loopback_client_linux.h"

#include <algorithm>
#include <cstring>

#include "process_tree_linux.h"

namespace linux_platform {

namespace {

constexpr UINT32 kSampleRate = 44100;
constexpr UINT32 kChannels = 2;
constexpr UINT32 kFrameBytes = 4;
constexpr UINT32 kPeriodFrames = kSampleRate / 100;
// One second of packets waits at most; older ones are dropped and the next one says so.
constexpr std::size_t kMaxQueuedPackets = 100;
constexpr UINT32 kBufferFrames = kPeriodFrames * kMaxQueuedPackets;
// Audio that stopped arriving this long ago counts as nothing playing.
constexpr auto kQuietAfter = std::chrono::milliseconds(50);
constexpr auto kPeriod = std::chrono::milliseconds(10);

const pa_sample_spec kSpec{PA_SAMPLE_S16LE, kSampleRate, kChannels};

pid_t ProcessIdOf(const pa_proplist* properties) {
    const char* value = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    return value ? static_cast<pid_t>(std::strtol(value, nullptr, 10)) : 0;
}

}  // namespace

LoopbackClient::LoopbackClient(pid_t targetProcess) : target(targetProcess) {}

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
        // The server went away: the device is gone, and so is the clock's reason to tick.
        client->serverLost = true;
        const std::lock_guard guard(client->packetLock);
        client->clockChanged.notify_all();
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
    pa_threaded_mainloop_unlock(mainloop);

    {
        const std::lock_guard guard(packetLock);
        clockRunning = true;
    }
    silenceClock = std::thread([this] { RunSilenceClock(); });
    return S_OK;
}

HRESULT LoopbackClient::Stop() {
    if (!running) return S_FALSE;
    running = false;
    {
        const std::lock_guard guard(packetLock);
        clockRunning = false;
    }
    clockChanged.notify_all();
    silenceClock.join();

    pa_threaded_mainloop_lock(mainloop);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    for (auto& [index, source] : sources) {
        pa_stream_set_read_callback(source.stream, nullptr, nullptr);
        pa_stream_set_state_callback(source.stream, nullptr, nullptr);
        pa_stream_disconnect(source.stream);
        pa_stream_unref(source.stream);
    }
    sources.clear();
    pendingInputs.clear();
    pa_threaded_mainloop_unlock(mainloop);
    return S_OK;
}

void LoopbackClient::OnSinkInputEvent(pa_context* context, pa_subscription_event_type_t type,
                                      uint32_t index, void* self) {
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW) return;
    pa_operation_unref(pa_context_get_sink_input_info(context, index, OnSinkInput, self));
}

void LoopbackClient::OnSinkInput(pa_context* context, const pa_sink_input_info* info, int eol,
                                 void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    if (eol != 0 || !info || !client->running) return;
    if (client->sources.count(info->index) || client->pendingInputs.count(info->index)) return;
    const pid_t owner = ProcessIdOf(info->proplist);
    if (owner == 0 || ProcessTree(client->target).count(owner) == 0) return;
    client->pendingInputs[info->index] = info->sink;
    pa_operation_unref(pa_context_get_sink_info_by_index(context, info->sink, OnSinkOfInput, self));
}

void LoopbackClient::OnSinkOfInput(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    if (eol != 0 || !info || !client->running) return;
    for (auto pending = client->pendingInputs.begin(); pending != client->pendingInputs.end();) {
        if (pending->second == info->index) {
            client->Attach(pending->first, info->monitor_source_name);
            pending = client->pendingInputs.erase(pending);
        } else {
            ++pending;
        }
    }
}

void LoopbackClient::Attach(uint32_t sinkInput, const char* monitorSource) {
    pa_stream* stream = pa_stream_new(context, "Sonquill loopback", &kSpec, nullptr);
    if (!stream) return;
    pa_stream_set_monitor_stream(stream, sinkInput);
    pa_stream_set_read_callback(stream, OnStreamData, this);
    pa_stream_set_state_callback(stream, OnStreamState, this);
    // One period per fragment: the server's default fragment would deliver in bursts.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = kPeriodFrames * kFrameBytes;
    if (pa_stream_connect_record(
            stream, monitorSource, &attributes,
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        pa_stream_unref(stream);
        return;
    }
    // A late source joins the mix at its front.
    const UINT64 front = mixBase + mix.size() / kChannels;
    sources[sinkInput] = Source{stream, front};
}

void LoopbackClient::OnStreamState(pa_stream* stream, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
    for (auto source = client->sources.begin(); source != client->sources.end(); ++source) {
        if (source->second.stream == stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            client->sources.erase(source);
            return;
        }
    }
}

void LoopbackClient::OnStreamData(pa_stream* stream, size_t, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    Source* source = nullptr;
    for (auto& [index, candidate] : client->sources) {
        if (candidate.stream == stream) source = &candidate;
    }
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
        if (bytes == 0) break;
        // A hole (data == null) is silence of that length.
        if (source) {
            if (data) {
                client->Mix(*source, static_cast<const int16_t*>(data), bytes / kFrameBytes);
            } else {
                source->cursor += bytes / kFrameBytes;
            }
        }
        pa_stream_drop(stream);
    }
    client->EmitReadyPackets();
}

void LoopbackClient::Mix(Source& source, const int16_t* samples, size_t frames) {
    // A source that fell behind the packets already out loses what it is late with.
    if (source.cursor < mixBase) {
        const UINT64 late = std::min<UINT64>(mixBase - source.cursor, frames);
        samples += late * kChannels;
        frames -= late;
        source.cursor += late;
    }
    const std::size_t offset = (source.cursor - mixBase) * kChannels;
    const std::size_t needed = offset + frames * kChannels;
    if (mix.size() < needed) mix.resize(needed, 0);
    for (std::size_t i = 0; i < frames * kChannels; ++i) mix[offset + i] += samples[i];
    source.cursor += frames;
    const std::lock_guard guard(packetLock);
    lastData = std::chrono::steady_clock::now();
}

void LoopbackClient::EmitReadyPackets() {
    const std::size_t periodSamples = kPeriodFrames * kChannels;
    std::size_t used = 0;
    while (mix.size() - used >= periodSamples) {
        Packet packet{std::vector<BYTE>(kPeriodFrames * kFrameBytes), kPeriodFrames, 0};
        auto* out = reinterpret_cast<int16_t*>(packet.data.data());
        for (std::size_t i = 0; i < periodSamples; ++i) {
            out[i] = static_cast<int16_t>(std::clamp<int32_t>(mix[used + i], INT16_MIN, INT16_MAX));
        }
        used += periodSamples;
        const std::lock_guard guard(packetLock);
        Enqueue(std::move(packet));
    }
    mix.erase(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(used));
    mixBase += used / kChannels;
}

void LoopbackClient::Enqueue(Packet packet) {
    if (packets.size() >= kMaxQueuedPackets) {
        // Nobody drains: drop the oldest packet not lent out by GetBuffer.
        packets.erase(packets.begin() + (bufferHeld ? 1 : 0));
        discontinuity = true;
    }
    if (discontinuity) {
        packet.flags |= AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
        discontinuity = false;
    }
    packets.push_back(std::move(packet));
    SetEvent(event);
}

void LoopbackClient::RunSilenceClock() {
    std::unique_lock guard(packetLock);
    auto next = std::chrono::steady_clock::now() + kPeriod;
    while (clockRunning && !serverLost) {
        if (clockChanged.wait_until(guard, next, [this] { return !clockRunning || serverLost; }))
            break;
        next += kPeriod;
        if (std::chrono::steady_clock::now() - lastData < kQuietAfter) continue;
        Enqueue(Packet{{}, kPeriodFrames, AUDCLNT_BUFFERFLAGS_SILENT});
    }
}

HRESULT LoopbackClient::GetNextPacketSize(UINT32* frames) {
    if (serverLost) return AUDCLNT_E_DEVICE_INVALIDATED;
    const std::lock_guard guard(packetLock);
    *frames = packets.empty() ? 0 : packets.front().frames;
    return S_OK;
}

HRESULT LoopbackClient::GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* devicePosition,
                                  UINT64* counterPosition) {
    if (serverLost) return AUDCLNT_E_DEVICE_INVALIDATED;
    const std::lock_guard guard(packetLock);
    if (bufferHeld) return AUDCLNT_E_OUT_OF_ORDER;
    if (packets.empty()) {
        *frames = 0;
        return AUDCLNT_S_BUFFER_EMPTY;
    }
    Packet& packet = packets.front();
    *data = packet.data.empty() ? nullptr : packet.data.data();
    *frames = packet.frames;
    *flags = packet.flags;
    if (devicePosition) *devicePosition = 0;
    if (counterPosition) *counterPosition = 0;
    bufferHeld = true;
    return S_OK;
}

HRESULT LoopbackClient::ReleaseBuffer(UINT32) {
    const std::lock_guard guard(packetLock);
    if (!bufferHeld) return AUDCLNT_E_OUT_OF_ORDER;
    packets.pop_front();
    bufferHeld = false;
    return S_OK;
}

}  // namespace linux_platform
