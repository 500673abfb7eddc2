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
constexpr pa_usec_t kPeriod = 10 * PA_USEC_PER_MSEC;
// One second of audio waits at most; older packets are dropped and the next one says so.
constexpr UINT32 kBufferFrames = kSampleRate;
// A flowing source has stalled after this many on-time ticks without data, 100 to 110 ms.
// The server delivers every 5 to 10 ms, but on a loaded machine deliveries 30 ms apart are
// common and 70 ms apart were seen while the audio went on: a bound of a few periods would
// cut such moments into gaps. Waiting longer costs nothing while data flows; it only delays
// the silence of a stream that has really stopped. A tick that itself comes half a period
// late does not count: this process was not running, and the data may be unread in the socket.
constexpr int kStallTicks = 10;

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
    tickDue = pa_rtclock_now() + kPeriod;
    tick = pa_context_rttime_new(context, tickDue, OnTick, this);
    pa_threaded_mainloop_unlock(mainloop);
    return S_OK;
}

HRESULT LoopbackClient::Stop() {
    if (!running) return S_FALSE;
    running = false;

    pa_threaded_mainloop_lock(mainloop);
    if (tick) pa_threaded_mainloop_get_api(mainloop)->time_free(tick);
    tick = nullptr;
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    for (auto& [index, source] : sources) {
        pa_stream_set_read_callback(source.stream, nullptr, nullptr);
        pa_stream_set_state_callback(source.stream, nullptr, nullptr);
        pa_stream_disconnect(source.stream);
        pa_stream_unref(source.stream);
    }
    sources.clear();
    pendingInputs.clear();
    mix.clear();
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
    if (const auto source = client->sources.find(info->index); source != client->sources.end()) {
        if (corked && !source->second.corked) source->second.flow = Flow::Joining;
        source->second.corked = corked;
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
    attributes.fragsize = kPeriodFrames * kFrameBytes;
    if (pa_stream_connect_record(
            stream, monitorSource, &attributes,
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        pa_stream_unref(stream);
        return;
    }
    Source source;
    source.stream = stream;
    source.corked = input.corked;
    sources[sinkInput] = source;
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
            // The mix no longer waits for it.
            client->EmitReady();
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
        if (source)
            client->Deliver(*source, static_cast<const int16_t*>(data), bytes / kFrameBytes);
        pa_stream_drop(stream);
    }
    client->EmitReady();
}

void LoopbackClient::Deliver(Source& source, const int16_t* samples, size_t frames) {
    // A stall longer than the packet buffer is no backlog: what comes now is new.
    if (source.flow == Flow::Stalled && source.cursor + kBufferFrames < mixBase) {
        source.flow = Flow::Joining;
    }
    // A source that starts or resumes playing joins at the front; nothing it owes is lost.
    if (source.flow == Flow::Joining) source.cursor = std::max(source.cursor, Front());
    source.flow = Flow::Flowing;
    source.quietTicks = 0;
    // A hole (no samples) is silence of that length.
    if (samples) {
        Mix(source, samples, frames);
    } else {
        source.cursor += frames;
    }
}

void LoopbackClient::Mix(Source& source, const int16_t* samples, size_t frames) {
    // What a source delivers for time already handed on is dropped: the timeline went on.
    if (source.cursor < mixBase) {
        const UINT64 late = std::min<UINT64>(mixBase - source.cursor, frames);
        samples += late * kChannels;
        frames -= late;
        source.cursor += late;
        if (frames == 0) return;
    }
    const std::size_t offset = (source.cursor - mixBase) * kChannels;
    const std::size_t needed = offset + frames * kChannels;
    if (mix.size() < needed) mix.resize(needed, 0);
    for (std::size_t i = 0; i < frames * kChannels; ++i) mix[offset + i] += samples[i];
    source.cursor += frames;
}

UINT64 LoopbackClient::Front() const {
    return mixBase + mix.size() / kChannels;
}

void LoopbackClient::OnTick(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* client = static_cast<LoopbackClient*>(self);
    if (client->serverLost) return;
    const pa_usec_t now = pa_rtclock_now();
    const bool onTime = now < client->tickDue + kPeriod / 2;
    // Late ticks catch up, so that silence keeps time; after a long sleep the clock starts anew.
    client->tickDue += kPeriod;
    if (client->tickDue + kBufferFrames / kPeriodFrames * kPeriod < now) {
        client->tickDue = now + kPeriod;
    }
    pa_context_rttime_restart(client->context, client->tick, client->tickDue);

    bool flowing = false;
    for (auto& [index, source] : client->sources) {
        if (source.flow != Flow::Flowing) continue;
        if (onTime) ++source.quietTicks;
        // A paused source owes nothing; a playing one is waited for up to the bound.
        if (source.corked && source.quietTicks > 0) {
            source.flow = Flow::Joining;
        } else if (source.quietTicks > kStallTicks) {
            source.flow = Flow::Stalled;
        } else {
            flowing = true;
        }
    }
    if (flowing) {
        client->EmitReady();
    } else {
        // Nothing of the tree plays: the timeline runs on this clock.
        client->EmitUpTo(client->mixBase + kPeriodFrames);
    }
}

void LoopbackClient::EmitReady() {
    // What every flowing source has delivered; while none flows the tick moves the timeline.
    UINT64 ready = UINT64_MAX;
    for (const auto& [index, source] : sources) {
        if (source.flow == Flow::Flowing) ready = std::min(ready, source.cursor);
    }
    if (ready != UINT64_MAX && ready > mixBase) EmitUpTo(ready);
}

void LoopbackClient::EmitUpTo(UINT64 position) {
    while (mixBase < position) {
        const UINT32 frames =
            static_cast<UINT32>(std::min<UINT64>(position - mixBase, kPeriodFrames));
        const std::size_t mixed = std::min<std::size_t>(mix.size(), frames * kChannels);
        Packet packet{{}, frames, AUDCLNT_BUFFERFLAGS_SILENT};
        if (mixed > 0) {
            // What no source covered is silence.
            packet.data.assign(frames * kFrameBytes, 0);
            packet.flags = 0;
            auto* out = reinterpret_cast<int16_t*>(packet.data.data());
            for (std::size_t i = 0; i < mixed; ++i) {
                out[i] = static_cast<int16_t>(std::clamp<int32_t>(mix[i], INT16_MIN, INT16_MAX));
            }
            mix.erase(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(mixed));
        }
        mixBase += frames;
        const std::lock_guard guard(packetLock);
        Enqueue(std::move(packet));
    }
}

void LoopbackClient::Enqueue(Packet packet) {
    // Nobody drains: drop the oldest packets after the first, whose size GetNextPacketSize may
    // have announced, and flag the packet that follows the gap.
    bool dropped = false;
    while (queuedFrames + packet.frames > kBufferFrames && packets.size() > 1) {
        queuedFrames -= packets[1].frames;
        packets.erase(packets.begin() + 1);
        dropped = true;
    }
    if (dropped) {
        (packets.size() > 1 ? packets[1] : packet).flags |= AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
    }
    queuedFrames += packet.frames;
    packets.push_back(std::move(packet));
    SetEvent(event);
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
    queuedFrames -= packets.front().frames;
    packets.pop_front();
    bufferHeld = false;
    return S_OK;
}

}  // namespace linux_platform
