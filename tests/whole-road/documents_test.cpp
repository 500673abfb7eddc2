// Each document gets its own answers and nothing meant for another: the front end with a frame
// of its own origin, one whose scripts replace what a transport would use, one of another
// origin, documents of opaque origins at the front end's address (sandboxed frames, their
// children, a response sandboxed by its policy, data: frames) over both paths, and a popup,
// all calling while the native side emits ticks as a
// capture would; then the front end gives way to a foreign page, which must get no tick. The
// framework runs in-process with the page bridge and the real Linux host, headless, on the
// stand-in front end (probe.js plays the documents).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/application_context.h"
#include "framework/app.h"
#include "in_process_client.h"
#include "platform/web_view_host.h"
#include "stand_in_front_end.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kOtherHost = "frames.tessovis-hub-test.example";
// A guard against hangs, not a speed goal.
constexpr auto kPatience = std::chrono::seconds(120);
constexpr auto kTickInterval = std::chrono::milliseconds(50);

// The application command the documents call: it answers with what it was given.
bool echo(const framework::AppHandle&, framework::Invoke& call) {
    if (call.command != "echo") return false;
    const auto* body = std::get_if<json>(&call.body);
    call.reply.reply(framework::reply::Json{body ? body->dump() : "null"});
    return true;
}

// Emits "documents-tick" from its own thread until it is destroyed, as a capture emits chunks.
class Ticker {
  public:
    explicit Ticker(framework::AppHandle app)
        : thread_([this, app] {
              std::unique_lock lock(mutex_);
              for (int tick = 0; !stop_; ++tick) {
                  lock.unlock();
                  if (!app.emit("documents-tick", tick)) ++failures_;
                  lock.lock();
                  stopped_.wait_for(lock, kTickInterval, [this] { return stop_; });
              }
          }) {}
    ~Ticker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }
    int failures() {
        std::lock_guard lock(mutex_);
        return failures_;
    }

  private:
    std::mutex mutex_;  // guards stop_ and failures_
    std::condition_variable stopped_;
    bool stop_ = false;
    int failures_ = 0;
    std::thread thread_;
};

// The probe report of `role`, once it arrives.
std::optional<json> probe_report(const test_support::StandInFrontEnd& stand_in,
                                 const std::string& role, int generation) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& report : stand_in.reports()) {
            if (report.value("kind", "") == "probe" && report.value("role", "") == role &&
                report.value("generation", -1) == generation) {
                return report;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

TEST(DocumentsTest, EachDocumentGetsItsOwnAnswersAndAForeignTopGetsNoEvent) {
    char folder_text[] = "/tmp/documents-XXXXXX";
    ASSERT_NE(::mkdtemp(folder_text), nullptr);
    const fs::path folder = folder_text;
    test_support::StandInFrontEnd stand_in(folder.string(), {FRONTEND_HOST, kOtherHost});
    ASSERT_TRUE(stand_in.ready());
    ::unsetenv("DISPLAY");
    ::setenv("TESSOVI_WEBVIEW_ARGUMENTS", stand_in.browser_arguments().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    const int generation =
        stand_in.configure({{"mode", "test"},
                            {"scenario", "documents"},
                            {"otherOrigin", std::string("https://") + kOtherHost}});

    framework::Builder builder;
    builder.invoke_handler(echo);
    test_support::InProcessClient client;
    test_support::build_in_process_client(std::move(builder), client);
    if (HasFatalFailure()) return;
    auto& app = client.app;

    const framework::AppHandle handle = app->handle();
    std::optional<json> top, same, replacer, cross, sandboxed, popup, foreign;
    std::map<std::string, std::optional<json>> opaque;
    for (const char* path : {"endpoint", "message"}) {
        for (const char* role :
             {"sandboxed", "sandboxed-children", "same-origin-sandbox", "served-sandbox", "data"}) {
            opaque[std::string(role) + "-" + path];
        }
        opaque[std::string("sandboxed-children-") + path + "/srcdoc"];
    }
    opaque["sandboxed-served-message"];
    int tick_failures = 0;
    std::thread page_side([&] {
        {
            Ticker ticker(handle);
            top = stand_in.wait_for_report("documents", generation, kPatience);
            same = probe_report(stand_in, "same", generation);
            replacer = probe_report(stand_in, "replacer", generation);
            cross = probe_report(stand_in, "cross", generation);
            sandboxed = probe_report(stand_in, "sandboxed", generation);
            for (auto& [role, report] : opaque) report = probe_report(stand_in, role, generation);
            if (top && (*top)["popup"] == true) popup = probe_report(stand_in, "popup", generation);
            if (top) foreign = probe_report(stand_in, "foreign", generation);
            tick_failures = ticker.failures();
        }
        handle.exit();
    });
    const auto ran = app->run();
    page_side.join();
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(tick_failures, 0);

    ASSERT_TRUE(top) << "the front end did not report";
    EXPECT_EQ((*top)["echo"], "top");
    EXPECT_GT((*top)["ticks"].get<int>(), 0);
    EXPECT_EQ((*top)["kept"], "kept") << "the data the others asked for was not there";

    const auto own_echoes = [](std::string role) -> json {
        return json{{"small", role}, {"big", role}};
    };
    for (const auto& [role, report] : {std::pair{"same", &same}, std::pair{"popup", &popup}}) {
        if (std::string(role) == "popup" && !(*top)["popup"].get<bool>()) continue;
        ASSERT_TRUE(*report) << "no report from " << role;
        EXPECT_EQ((**report)["echoes"], own_echoes(role)) << role;
        EXPECT_EQ((**report)["listened"], "resolved") << role;
        EXPECT_GT((**report)["ticks"].get<int>(), 0) << role;
    }

    ASSERT_TRUE(replacer);
    EXPECT_EQ((*replacer)["echoes"], own_echoes("replacer"));
    EXPECT_EQ((*replacer)["keySeenBy"], json::array());

    // The frame of another origin is refused by the gate; the sandboxed one already by its
    // opaque origin, over the message path and the endpoint alike.
    ASSERT_TRUE(cross) << "no report from cross";
    const json refused = {{"settled", "rejected"}, {"value", "Command echo not allowed by ACL"}};
    EXPECT_EQ((*cross)["echoes"], (json{{"small", refused}, {"big", refused}}));
    ASSERT_TRUE(sandboxed) << "no report from sandboxed";
    for (const auto& path : {"small", "big"}) {
        EXPECT_EQ((*sandboxed)["echoes"][path]["settled"], "rejected") << path;
    }
    for (const auto* report : {&*cross, &*sandboxed}) {
        ASSERT_FALSE((*report)["taken"].empty());
        for (const auto& outcome : (*report)["taken"]) EXPECT_NE(outcome, "taken");
    }
    EXPECT_EQ((*cross)["taken"], json::array({"data not found"}));

    // An opaque document is never the front end, whatever its address; a sandboxed frame that
    // keeps its origin is. The message path's refusals come from the gate.
    for (const auto& [role, found] : opaque) {
        ASSERT_TRUE(found) << "no report from " << role;
        json report = *found;  // a copy, where a missing key reads as null
        if (role.starts_with("same-origin-sandbox")) {
            EXPECT_EQ(report["echoes"], own_echoes(role)) << role;
            EXPECT_EQ(report["listened"], "resolved") << role;
            EXPECT_GT(report["ticks"].get<int>(), 0) << role;
            continue;
        }
        // The empty child of a sandboxed frame has no page API to call with.
        if (role.starts_with("sandboxed-children") && !role.ends_with("/srcdoc")) {
            EXPECT_EQ(report["blank"], "no page API") << role;
            continue;
        }
        EXPECT_EQ(report["listened"], "rejected") << role;
        EXPECT_EQ(report["ticks"], 0) << role;
        for (const auto& size : {"small", "big"}) {
            if (role.find("-message") != std::string::npos) {
                EXPECT_EQ(report["echoes"][size], refused) << role << " " << size;
            } else {
                EXPECT_EQ(report["echoes"][size]["settled"], "rejected") << role << " " << size;
            }
        }
    }

    ASSERT_TRUE(foreign) << "the foreign page did not report";
    EXPECT_EQ((*foreign)["ticks"], 0);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
