// The whole road from a page to captured audio: the client as built, its web view on the
// stand-in front end (tests/frontend) under a private Xvfb, a private PulseAudio server, a
// window whose child process plays 440 Hz and an unrelated process playing 1000 Hz. The page
// drives the client through the page API and reports what it saw; the test reads the reports.
// One X server, one audio server and one client serve every case, in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pulse_audio_server.h"
#include "stand_in_front_end.h"
#include "test_process.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::ProcessOutput;
using test_support::TestProcess;

constexpr const char* kOtherHost = "frames.tessovis-hub-test.example";
// A guard against hangs, not a speed goal: the sanitizer build on two cores is slow.
constexpr auto kPatience = std::chrono::seconds(120);
constexpr int kPipeCapacity = 65536;
constexpr int kChunkSize = 8192;
constexpr const char* kFallbackWarning =
    "IPC custom protocol failed, Morvy will now use the postMessage interface instead";

std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

class WholeRoadTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/whole-road-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        xvfb_ = std::make_unique<test_support::XvfbServer>("1600x1000x24");
        ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start";
        ::setenv("DISPLAY", xvfb_->display().c_str(), 1);
        fs::create_directories(folder_ / "runtime");
        pulse_ = std::make_unique<test_support::PulseAudioServer>(folder_ / "runtime");
        ASSERT_TRUE(pulse_->running()) << "PulseAudio did not start";
        ::setenv("XDG_RUNTIME_DIR", pulse_->runtime_folder().c_str(), 1);

        tone_window_ =
            std::make_unique<TestProcess>(std::vector<std::string>{TONE_WINDOW, "440"},
                                          ProcessOutput{(folder_ / "tone-window").string()});
        ASSERT_FALSE(test_support::first_line_of(folder_ / "tone-window", 10000).empty());
        unrelated_tone_ =
            std::make_unique<TestProcess>(std::vector<std::string>{TONE_WINDOW, "--play", "1000"});

        fs::create_directories(folder_ / "stand-in");
        stand_in_ = std::make_unique<test_support::StandInFrontEnd>(
            folder_ / "stand-in", std::vector<std::string>{FRONTEND_HOST, kOtherHost});
        ASSERT_TRUE(stand_in_->ready()) << "the stand-in front end did not start";
        const int generation = stand_in_->configure({{"mode", "test"}, {"scenario", "idle"}});
        client_ = std::make_unique<TestProcess>(
            std::vector<std::string>{CLIENT},
            ProcessOutput{(folder_ / "client-output").string(), client_errors().string()},
            std::vector<std::string>{"TESSOVI_WEBVIEW_ARGUMENTS=" + stand_in_->browser_arguments(),
                                     "XDG_DATA_HOME=" + (folder_ / "data").string()});
        ASSERT_TRUE(client_->started());
        const auto loaded = stand_in_->wait_for_report("loaded", generation, kPatience);
        ASSERT_TRUE(loaded) << "the page did not load";
        ASSERT_TRUE((*loaded)["bridge"].get<bool>()) << "the page got no page API";
    }

    static void TearDownTestSuite() {
        client_.reset();
        stand_in_.reset();
        unrelated_tone_.reset();
        tone_window_.reset();
        pulse_.reset();
        xvfb_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    static fs::path client_errors() { return folder_ / "client-errors"; }

    // Runs one scenario of tests/frontend/scenarios.js in a new document; its report.
    static json run(json config) {
        config["mode"] = "test";
        const std::string kind = config["scenario"];
        const int generation = stand_in_->configure(std::move(config));
        if (auto report = stand_in_->wait_for_report(kind, generation, kPatience)) return *report;
        auto failed = stand_in_->wait_for_report("failed", generation, std::chrono::seconds(0));
        ADD_FAILURE() << "no report of " << kind << (failed ? ": " + failed->dump() : "");
        return json::object();
    }

    // Takes a copy: a key that the report lacks then reads as null instead of asserting.
    static void expect_capture_of_the_window(json report) {
        EXPECT_EQ(report["appInfo"]["name"], "Tessovi's Hub");
        ASSERT_TRUE(report["source"].is_object()) << report.dump();
        EXPECT_EQ(report["source"]["name"], "tone");
        EXPECT_EQ(report["source"]["sourceType"], "window");
        EXPECT_EQ(report["selected"], true);
        EXPECT_EQ(report["started"], true);
        EXPECT_EQ(report["stopped"], true);
        EXPECT_EQ(report["refusals"], json::array());
        EXPECT_GT(report["events"].get<int>(), 0);
        // The window's own tone, and none of the unrelated process's.
        ASSERT_TRUE(report["dominantHz"].is_number()) << report.dump();
        EXPECT_NEAR(report["dominantHz"].get<double>(), 440, 3);
        EXPECT_LT(report["magnitude1000"].get<double>(),
                  report["magnitude440"].get<double>() * 1e-2);
        // After the stop's reply only what was in the pipe arrives: a pipe's worth and the
        // chunk being read, soon.
        EXPECT_LE(report["bytesAfterStop"].get<int>(), kPipeCapacity + kChunkSize);
        EXPECT_LT(report["lastEventAfterStopMs"].get<double>(), 500);
    }

    inline static fs::path folder_;
    inline static std::unique_ptr<test_support::XvfbServer> xvfb_;
    inline static std::unique_ptr<test_support::PulseAudioServer> pulse_;
    inline static std::unique_ptr<TestProcess> tone_window_;
    inline static std::unique_ptr<TestProcess> unrelated_tone_;
    inline static std::unique_ptr<test_support::StandInFrontEnd> stand_in_;
    inline static std::unique_ptr<TestProcess> client_;
};

const json kCapture = {
    {"scenario", "capture"}, {"source", "tone"}, {"seconds", 3}, {"watchMs", 1500}};

TEST_F(WholeRoadTest, ThePageCapturesTheWindowsToneOverTheEndpoint) {
    json report = run(kCapture);
    expect_capture_of_the_window(report);
    EXPECT_EQ(report["warnings"], json::array());
    // app_info, the listing, select, listen, start and stop, each an endpoint request.
    EXPECT_GE(report["endpointRequests"].get<int>(), 6);
}

TEST_F(WholeRoadTest, APageThatBlocksTheEndpointCapturesOverTheMessageFallback) {
    json config = kCapture;
    config["csp"] = "connect-src 'self'";
    json report = run(config);
    expect_capture_of_the_window(report);
    ASSERT_EQ(report["warnings"].size(), 1u) << report.dump();
    EXPECT_EQ(report["warnings"][0].get<std::string>().rfind(kFallbackWarning, 0), 0u);
    // The first call failed on the endpoint; every call after it went as a message.
    EXPECT_EQ(report["endpointRequests"], 0);
}

TEST_F(WholeRoadTest, OtherOriginsAreRefusedAndForgedKeysGetNoReply) {
    const std::size_t lines_before = lines_of(client_errors()).size();
    json report =
        run({{"scenario", "acl"},
             {"frames",
              {std::string("https://") + kOtherHost + "/frame",
               std::string("https://") + FRONTEND_HOST + ":8443/frame"}},
             {"forgedKey", {{"endpoint", "forged\tkey"}, {"message", "forged\x1b[31m\nkey\u00e9"}}},
             {"pendingMs", 2000}});
    EXPECT_EQ(report["forgedEndpoint"]["settled"], "pending");
    EXPECT_EQ(report["forgedMessage"]["settled"], "pending");
    EXPECT_EQ(report["missingKeyMessage"]["settled"], "pending");
    EXPECT_EQ(report["missingKeyEndpoint"],
              (json{{"settled", "resolved"}, {"value", "500 missing Morvy-Invoke-Key header"}}));
    EXPECT_FALSE(report["consoleErrors"].empty()) << "the unreadable message was not reported";

    // One line for each forged key, escaped: no control character, nothing outside ASCII.
    std::vector<std::string> key_lines;
    const auto lines = lines_of(client_errors());
    for (std::size_t i = lines_before; i < lines.size(); ++i) {
        if (lines[i].find("__MORVY_INVOKE_KEY__") != std::string::npos)
            key_lines.push_back(lines[i]);
    }
    ASSERT_EQ(key_lines.size(), 2u);
    for (const std::string& line : key_lines) {
        EXPECT_NE(line.find("forged"), std::string::npos) << line;
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << line;
    }

    for (const std::string& origin : {std::string("https://") + kOtherHost,
                                      std::string("https://") + FRONTEND_HOST + ":8443"}) {
        std::optional<json> frame;
        for (const json& candidate : stand_in_->reports()) {
            if (candidate.value("kind", "") == "frame" && candidate["origin"] == origin) {
                frame = candidate;
            }
        }
        ASSERT_TRUE(frame) << "no report from the frame of " << origin;
        EXPECT_EQ((*frame)["appInfo"], (json{{"settled", "rejected"},
                                             {"value", "Command app_info not allowed by ACL"}}));
        EXPECT_EQ((*frame)["start"],
                  (json{{"settled", "rejected"},
                        {"value", "Command start_process_audio not allowed by ACL"}}));
    }
}

TEST_F(WholeRoadTest, DeepWideAndMalformedTextsLeaveTheClientAnsweringTheNextCall) {
    json report = run({{"scenario", "hostile"},
                       {"depth", 6000},
                       {"callDepth", 1000},
                       {"width", 80000},
                       {"patienceMs", kPatience.count() * 1000}});
    EXPECT_EQ(report["deepCall"], (json{{"settled", "rejected"},
                                        {"value", "invalid JSON: nested deeper than 256 levels"}}));
    EXPECT_EQ(report["wideCall"], (json{{"settled", "resolved"}, {"value", nullptr}}));
    EXPECT_EQ(report["appInfo"]["value"]["name"], "Tessovi's Hub") << report.dump();
    // The posted ones, on the page's console.
    const std::string message = R"({"cmd":"app_info","callback":1,"error":2,"payload":{}})";
    EXPECT_THAT(
        report["consoleErrors"],
        testing::UnorderedElementsAre(
            "invalid JSON: nested deeper than 256 levels", "missing field `__MORVY_INVOKE_KEY__`",
            "invalid JSON: NUL byte at offset " + std::to_string(message.size()),
            "invalid JSON: byte-order mark before the value"));
}

TEST_F(WholeRoadTest, AfterAReloadOnlyTheNewDocumentsListenerReceives) {
    json report =
        run({{"scenario", "reload"}, {"source", "tone"}, {"seconds", 2}, {"watchMs", 500}});
    EXPECT_GT(report["secondId"].get<int>(), report["firstId"].get<int>());
    EXPECT_GT(report["events"].get<int>(), 0);
    // The first document's listener went with it: no emission names it in the new one.
    EXPECT_EQ(report["oldIdEvents"].get<int>(), 0);
}

}  // namespace
