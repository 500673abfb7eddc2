#include "LoopbackCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ScriptedAudio.h"
#include "TestPipe.h"

struct LoopbackCaptureTestAccess {
    static IMFAsyncCallback* StartCallback(CLoopbackCapture& capture) {
        return &capture.startCallback;
    }
    static IMFAsyncCallback* SampleReadyCallback(CLoopbackCapture& capture) {
        return &capture.sampleReadyCallback;
    }
    static LONG PendingWork(const CLoopbackCapture& capture) { return capture.pendingWork.load(); }
    static LONG References(const CLoopbackCapture& capture) {
        return capture.ReferenceCountValue();
    }
    // Under the drain's lock, so that the test sees a finished drain's count.
    static void SetBytesCaptured(CLoopbackCapture& capture, UINT32 bytes) {
        EnterCriticalSection(&capture.lock);
        capture.bytesCaptured = bytes;
        LeaveCriticalSection(&capture.lock);
    }
    static UINT32 BytesCaptured(CLoopbackCapture& capture) {
        EnterCriticalSection(&capture.lock);
        const UINT32 bytes = capture.bytesCaptured;
        LeaveCriticalSection(&capture.lock);
        return bytes;
    }
};

namespace {

using State = CLoopbackCapture::State;
using Access = LoopbackCaptureTestAccess;

constexpr HRESULT Hr(unsigned bits) {
    return static_cast<HRESULT>(bits);
}
constexpr HRESULT kInvalidState = Hr(0x8007139F);
constexpr HRESULT kAccessDenied = Hr(0x80070005);

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

class LoopbackCaptureTest : public ::testing::Test {
  protected:
    LoopbackCaptureTest() : script(ScriptedActivation::Reset()) {
        script.activated = static_cast<IAudioClient*>(&client);
    }

    // Starts the capture and waits until it captures.
    void StartCapturing() {
        ASSERT_EQ(capture.BeginCapture(1234, pipe.WriteEnd()), S_OK);
        ASSERT_TRUE(WaitFor([&] { return capture.CurrentState() == State::Capturing; }));
    }

    // Declared first so that it outlives the capture object.
    TestPipe pipe;
    ScriptedAudioClient client;
    ScriptedActivation& script;
    CLoopbackCapture capture;
};

TEST_F(LoopbackCaptureTest, AnswersItsInterfacesFromOneIdentity) {
    void* unknown = nullptr;
    void* agile = nullptr;
    void* marshal = nullptr;
    void* handler = nullptr;
    ASSERT_EQ(capture.QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(capture.QueryInterface(IID_IAgileObject, &agile), S_OK);
    ASSERT_EQ(capture.QueryInterface(IID_IMarshal, &marshal), S_OK);
    ASSERT_EQ(capture.QueryInterface(IID_IActivateAudioInterfaceCompletionHandler, &handler), S_OK);
    EXPECT_EQ(unknown, agile);
    EXPECT_EQ(unknown, marshal);
    EXPECT_NE(unknown, handler);

    void* handlerUnknown = nullptr;
    auto* completion = static_cast<IActivateAudioInterfaceCompletionHandler*>(handler);
    ASSERT_EQ(completion->QueryInterface(IID_IUnknown, &handlerUnknown), S_OK);
    EXPECT_EQ(handlerUnknown, unknown);
    EXPECT_EQ(Access::References(capture), 6);

    for (void* reference : {unknown, agile, marshal, handlerUnknown}) {
        static_cast<IUnknown*>(reference)->Release();
    }
    completion->Release();
    EXPECT_EQ(Access::References(capture), 1);
}

TEST_F(LoopbackCaptureTest, RefusesOtherInterfacesWithANullPointer) {
    void* object = &capture;
    EXPECT_EQ(capture.QueryInterface(IID_IMFAsyncCallback, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IMFAsyncCallback* callback = Access::StartCallback(capture);
    object = &capture;
    EXPECT_EQ(callback->QueryInterface(IID_IAgileObject, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(callback->QueryInterface(IID_IMFAsyncCallback, &object), S_OK);
    EXPECT_EQ(object, callback);
    callback->Release();
}

TEST_F(LoopbackCaptureTest, CallbackReferencesCountOnTheParent) {
    IMFAsyncCallback* callback = Access::StartCallback(capture);
    EXPECT_EQ(callback->AddRef(), 2u);
    EXPECT_EQ(Access::References(capture), 2);
    EXPECT_EQ(callback->Release(), 1u);
    DWORD flags = 7;
    DWORD queue = 0;
    EXPECT_EQ(callback->GetParameters(&flags, &queue), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(queue, MFASYNC_CALLBACK_QUEUE_MULTITHREADED);
}

TEST_F(LoopbackCaptureTest, MarshalsThroughTheFreeThreadedMarshalerOrFailsWithoutIt) {
    IUnknown* freeThreaded = nullptr;
    HRESULT expected = E_OUTOFMEMORY;
    DWORD expectedSize = 0;
    if (SUCCEEDED(CoCreateFreeThreadedMarshaler(nullptr, &freeThreaded))) {
        void* marshaler = nullptr;
        ASSERT_EQ(freeThreaded->QueryInterface(IID_IMarshal, &marshaler), S_OK);
        expected = static_cast<IMarshal*>(marshaler)->GetMarshalSizeMax(
            IID_IUnknown, static_cast<IMarshal*>(&capture), 0, nullptr, 0, &expectedSize);
        static_cast<IMarshal*>(marshaler)->Release();
        freeThreaded->Release();
    }
    DWORD size = 0;
    EXPECT_EQ(capture.GetMarshalSizeMax(IID_IUnknown, static_cast<IMarshal*>(&capture), 0, nullptr,
                                        0, &size),
              expected);
    EXPECT_EQ(size, expectedSize);
}

TEST_F(LoopbackCaptureTest, ActivatesProcessLoopbackForTheWholeTree) {
    StartCapturing();
    EXPECT_EQ(script.devicePath, L"VAD\\Process_Loopback");
    EXPECT_TRUE(script.requestedInterface == IID_IAudioClient);
    EXPECT_EQ(script.propertyType, VT_BLOB);
    const std::vector<BYTE> expected = {1, 0, 0, 0, 0xD2, 0x04, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(script.parameters, expected);

    const WAVEFORMATEX& format = client.initializedFormat;
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(format.cbSize, 0);
    EXPECT_EQ(client.initializedFlags, 0x80060000u);
    EXPECT_EQ(capture.EndCapture(), S_OK);
}

// Each failing step of the start, and what BeginCapture then answers.
struct StartFailure {
    const char* name;
    void (*arrange)(ScriptedActivation&, ScriptedAudioClient&);
    HRESULT expected;
};

class StartFailureTest : public LoopbackCaptureTest,
                         public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, FailsTheCaptureWithThatStepsResult) {
    GetParam().arrange(script, client);
    EXPECT_EQ(capture.BeginCapture(1234, pipe.WriteEnd()), GetParam().expected);
    EXPECT_EQ(capture.CurrentState(), State::Failed);
    EXPECT_EQ(pipe.Bytes(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, StartFailureTest,
    ::testing::Values(
        StartFailure{"ActivateCall", [](auto& s, auto&) { s.callHr = kAccessDenied; },
                     kAccessDenied},
        StartFailure{"GetActivateResult",
                     [](auto& s, auto&) { s.getActivateResultHr = E_UNEXPECTED; }, E_UNEXPECTED},
        StartFailure{"ActivationResult", [](auto& s, auto&) { s.activateResult = E_INVALIDARG; },
                     E_INVALIDARG},
        StartFailure{"NoInterface", [](auto& s, auto&) { s.activated = nullptr; }, E_NOINTERFACE},
        StartFailure{"Initialize",
                     [](auto&, auto& c) { c.initializeHr = AUDCLNT_E_UNSUPPORTED_FORMAT; },
                     AUDCLNT_E_UNSUPPORTED_FORMAT},
        StartFailure{"GetBufferSize", [](auto&, auto& c) { c.getBufferSizeHr = E_FAIL; }, E_FAIL},
        StartFailure{"GetService", [](auto&, auto& c) { c.getServiceHr = E_NOINTERFACE; },
                     E_NOINTERFACE},
        StartFailure{"SetEventHandle", [](auto&, auto& c) { c.setEventHandleHr = E_INVALIDARG; },
                     E_INVALIDARG}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LoopbackCaptureTest, AFailedStartOfTheClientFailsTheCaptureAndAStopStillEndsIt) {
    client.startHr = AUDCLNT_E_NOT_INITIALIZED;
    ASSERT_EQ(capture.BeginCapture(1234, pipe.WriteEnd()), S_OK);
    ASSERT_TRUE(WaitFor([&] { return capture.CurrentState() == State::Failed; }));
    EXPECT_EQ(capture.EndCapture(), S_OK);
    EXPECT_EQ(capture.CurrentState(), State::Stopped);
}

TEST_F(LoopbackCaptureTest, WritesDataAndSilencePacketsAsPcm) {
    StartCapturing();
    client.Deliver({{441, 0, 0x11},
                    {441, AUDCLNT_BUFFERFLAGS_SILENT, 0x22},
                    {10, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY, 0x33}});
    const std::string expected =
        std::string(1764, '\x11') + std::string(1764, '\0') + std::string(40, '\x33');
    EXPECT_EQ(pipe.WaitForBytes(expected.size()), expected);
    // The last packet is released after its write.
    ASSERT_TRUE(WaitFor([&] { return client.releasedFrames == 892; }));
    EXPECT_EQ(Access::BytesCaptured(capture), 3568u);

    // The waiting work item is armed again after each drain.
    client.Deliver({{1, 0, 0x44}});
    EXPECT_EQ(pipe.WaitForBytes(expected.size() + 4), expected + "\x44\x44\x44\x44");

    EXPECT_EQ(capture.EndCapture(), S_OK);
    EXPECT_EQ(capture.CurrentState(), State::Stopped);
    EXPECT_EQ(client.stopCalls, 1);
}

// GetNextPacketSize may announce another size than the packet that GetBuffer hands out; the
// write follows the packet, and an empty one writes nothing.
TEST_F(LoopbackCaptureTest, WritesWhatEachPacketHoldsWhateverItsAnnouncedSize) {
    StartCapturing();
    client.Deliver({{2, 0, 0x21, 5}, {0, 0, 0x22, 3}, {3, 0, 0x23, 1}, {1, 0, 0x24}});
    const std::string expected =
        std::string(8, '\x21') + std::string(12, '\x23') + std::string(4, '\x24');
    EXPECT_EQ(pipe.WaitForBytes(expected.size()), expected);
    ASSERT_TRUE(WaitFor([&] { return client.releasedFrames == 6; }));
    EXPECT_EQ(Access::BytesCaptured(capture), 24u);
    EXPECT_EQ(capture.CurrentState(), State::Capturing);
    EXPECT_EQ(capture.EndCapture(), S_OK);
}

TEST_F(LoopbackCaptureTest, AFailedFirstPacketSizeEndsTheDrainButNotTheCapture) {
    StartCapturing();
    client.failingPacketSizeCalls = 1;
    client.Deliver({{2, 0, 0x55}});
    ASSERT_TRUE(WaitFor([&] { return client.failingPacketSizeCalls == 0; }));
    EXPECT_EQ(pipe.Bytes(), "");

    client.Deliver({});
    EXPECT_EQ(pipe.WaitForBytes(8), std::string(8, '\x55'));
    EXPECT_EQ(capture.CurrentState(), State::Capturing);
    EXPECT_EQ(capture.EndCapture(), S_OK);
}

// A drain that fails stops the stream and the capture is Failed; a stop still completes.
struct DrainFailure {
    const char* name;
    void (*arrange)(ScriptedAudioClient&, TestPipe&);
    UINT64 releasedFrames;
    bool outputFailed;
};

class DrainFailureTest : public LoopbackCaptureTest,
                         public ::testing::WithParamInterface<DrainFailure> {};

TEST_P(DrainFailureTest, FailsTheCaptureAndALaterStopStillEndsIt) {
    StartCapturing();
    GetParam().arrange(client, pipe);
    client.Deliver({{4, 0, 0x66}, {4, 0, 0x77}});
    ASSERT_TRUE(WaitFor([&] { return capture.CurrentState() == State::Failed; }));
    EXPECT_EQ(client.releasedFrames, GetParam().releasedFrames);
    EXPECT_EQ(capture.OutputFailed(), GetParam().outputFailed);
    EXPECT_EQ(capture.EndCapture(), S_OK);
    EXPECT_EQ(capture.CurrentState(), State::Stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DrainFailureTest,
    ::testing::Values(
        DrainFailure{"GetBuffer", [](auto& c, auto&) { c.getBufferHr = E_FAIL; }, 0, false},
        DrainFailure{"ClosedReader", [](auto&, auto& p) { p.CloseReadEnd(); }, 0, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LoopbackCaptureTest, StopsItselfBeforeTheByteCountWouldPass32Bits) {
    StartCapturing();
    Access::SetBytesCaptured(capture, 4'294'963'200u);
    client.Deliver({{1023, 0, 0x12}});
    EXPECT_EQ(pipe.WaitForBytes(4092), std::string(4092, '\x12'));
    EXPECT_EQ(Access::BytesCaptured(capture), 4'294'967'292u);

    client.Deliver({{1, 0, 0x34}});
    ASSERT_TRUE(WaitFor([&] { return capture.CurrentState() == State::Stopped; }));
    EXPECT_EQ(pipe.Bytes().size(), 4092u);
    EXPECT_EQ(client.releasedFrames, 1023u);
    EXPECT_EQ(capture.EndCapture(), kInvalidState);
}

TEST_F(LoopbackCaptureTest, PacketsTakenAfterAStopBeganAreCountedButNotWritten) {
    StartCapturing();
    std::atomic<int> buffers{0};
    std::thread stopper;
    client.onGetBuffer = [&] {
        // The second packet of the drain waits until a stop has begun.
        if (++buffers == 2) {
            stopper = std::thread([&] { EXPECT_EQ(capture.EndCapture(), S_OK); });
            WaitFor([&] { return capture.CurrentState() == State::Stopped; });
        }
    };
    client.Deliver({{1, 0, 0x01}, {2, 0, 0x02}, {3, 0, 0x03}});
    ASSERT_TRUE(WaitFor([&] { return client.releasedFrames == 6; }));
    stopper.join();
    EXPECT_EQ(pipe.Bytes(), std::string(4, '\x01'));
    EXPECT_EQ(capture.CurrentState(), State::Stopped);
}

// The stop cancels the armed sample-ready item, and the platform may still call it after a
// successful cancel. Either way the item is counted once: nothing is left pending for the
// destructor to wait out, and a late call drains nothing.
class CancelledSampleReadyTest : public LoopbackCaptureTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(CancelledSampleReadyTest, IsCountedOnceWhetherOrNotItIsCalledLater) {
    const bool calledLate = GetParam();
    StartCapturing();
    client.Deliver({{1, 0, 0x01}});
    ASSERT_EQ(pipe.WaitForBytes(4), std::string(4, '\x01'));
    // Only the armed item is left once the drain has armed it again.
    ASSERT_TRUE(WaitFor([&] { return Access::PendingWork(capture) == 1; }));

    EXPECT_EQ(capture.EndCapture(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Access::PendingWork(capture) == 0; }));
    if (calledLate) {
        client.Deliver({{1, 0, 0x02}});
        IMFAsyncCallback* callback = Access::SampleReadyCallback(capture);
        callback->AddRef();  // the platform's own reference while it calls
        EXPECT_EQ(callback->Invoke(nullptr), S_OK);
        callback->Release();
    }
    EXPECT_EQ(Access::PendingWork(capture), 0);
    EXPECT_EQ(pipe.Bytes(), std::string(4, '\x01'));
    EXPECT_EQ(capture.CurrentState(), State::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Cancel, CancelledSampleReadyTest, ::testing::Values(false, true),
                         [](const auto& test) {
                             return std::string(test.param ? "CalledLater" : "NeverCalled");
                         });

// EndCapture is accepted only when Capturing or Failed.
TEST_F(LoopbackCaptureTest, StopIsRefusedWhenIdleOrStopped) {
    EXPECT_EQ(capture.EndCapture(), kInvalidState);
    EXPECT_EQ(capture.CurrentState(), State::Idle);

    StartCapturing();
    EXPECT_EQ(capture.EndCapture(), S_OK);
    EXPECT_EQ(capture.EndCapture(), kInvalidState);
    EXPECT_EQ(capture.CurrentState(), State::Stopped);
}

TEST_F(LoopbackCaptureTest, StopIsRefusedWhenReady) {
    HRESULT refusal = S_OK;
    State seen = State::Idle;
    script.afterCompletionInCall = [&] {
        seen = capture.CurrentState();
        refusal = capture.EndCapture();
    };
    StartCapturing();
    EXPECT_EQ(seen, State::Ready);
    EXPECT_EQ(refusal, kInvalidState);
    EXPECT_EQ(capture.EndCapture(), S_OK);
}

TEST_F(LoopbackCaptureTest, StopIsRefusedWhileStartingAndWaitingLetsTheStartSettle) {
    std::atomic<bool> release{false};
    client.onStart = [&] { WaitFor([&] { return release.load(); }); };
    ASSERT_EQ(capture.BeginCapture(1234, pipe.WriteEnd()), S_OK);
    EXPECT_EQ(capture.CurrentState(), State::Starting);
    EXPECT_EQ(capture.EndCapture(), kInvalidState);
    EXPECT_EQ(capture.CurrentState(), State::Starting);

    release = true;
    capture.WaitForSteadyState();
    EXPECT_EQ(capture.CurrentState(), State::Capturing);
    EXPECT_EQ(capture.EndCapture(), S_OK);
}

TEST_F(LoopbackCaptureTest, StopIsRefusedWhileAnotherStopIsUnderWay) {
    StartCapturing();
    std::atomic<bool> release{false};
    client.onStop = [&] { WaitFor([&] { return release.load(); }); };
    std::thread first([&] { EXPECT_EQ(capture.EndCapture(), S_OK); });
    ASSERT_TRUE(WaitFor([&] { return capture.CurrentState() == State::Stopping; }));
    EXPECT_EQ(capture.EndCapture(), kInvalidState);
    EXPECT_EQ(capture.CurrentState(), State::Stopping);
    release = true;
    first.join();
    EXPECT_EQ(capture.CurrentState(), State::Stopped);
}

}  // namespace
