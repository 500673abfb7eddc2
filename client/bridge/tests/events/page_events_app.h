#pragma once
// A real framework application on a recording host, with the page events installed and its
// event loop running on a thread of its own, so that a test plays the page and the other
// threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/events/event_commands.h"
#include "bridge/events/event_scripts.h"
#include "bridge/events/page_event_delivery.h"
#include "context/application_context.h"
#include "framework/app.h"
#include "recording_host.h"
#include "window_ready.h"

namespace bridge::testing {

// The document every call of these tests comes from.
inline const platform::Document kPageDocument{"page", "https://front.example"};

// The script that emits `event` with `payload` to the listeners `ids`.
inline std::string emitted(std::string_view event, std::string_view payload,
                           std::vector<EventId> ids) {
    return emit_script(event, payload, ids);
}

// The listeners of `event` that `document` of web view `webview` holds; none when there are none.
inline const PageListenerSet* listeners_of(const PageListenerRegistry::Locked& registry,
                                           std::string_view webview, std::string_view event,
                                           std::string_view document = kPageDocument.id) {
    const auto* documents = registry.documents(webview);
    if (documents == nullptr) return nullptr;
    const auto listeners = documents->find(document);
    if (listeners == documents->end()) return nullptr;
    const auto found = listeners->second.find(event);
    return found == listeners->second.end() ? nullptr : &found->second;
}

class PageEventsApp {
  public:
    // Opens one web view per label, each in a window of the same label.
    explicit PageEventsApp(const std::vector<std::string>& labels = {"main"}) {
        auto built = context::context_creation_thread_body();
        EXPECT_TRUE(built) << built.error().message;
        auto& windows = built->configuration.windowList;
        windows[0].dataDirectory = data_folder_;
        const auto settings = windows[0];
        windows.clear();
        for (const auto& label : labels) {
            windows.push_back(settings);
            windows.back().label = label;
        }
        framework::Builder builder;
        builder.event_delivery(delivery);
        // Ready once the last web view's creation has reached the pages.
        builder.on_window_event([this, last = labels.back()](const framework::Window& window,
                                                             const framework::WindowEvent& event) {
            if (window.label == last &&
                std::holds_alternative<framework::window_event::WebviewCreated>(event)) {
                ready_.created();
            }
        });
        auto app = std::move(builder).build(std::move(*built), host);
        EXPECT_TRUE(app);
        app_.emplace(std::move(*app));
        loop_ = std::thread([this] {
            EXPECT_TRUE(app_->run());
            ready_.loop_ended();
        });
        if (!ready_.wait()) ADD_FAILURE() << "the event loop ended before its last window existed";
    }

    ~PageEventsApp() {
        stop();
        app_.reset();
        std::filesystem::remove_all(data_folder_);
    }

    framework::AppHandle handle() const { return app_->handle(); }

    // Waits until the loop has run everything queued to it before; not once it has ended.
    void sync() {
        auto ran = std::make_shared<std::promise<void>>();
        auto done = ran->get_future();
        // A task the ending loop drops breaks its promise, which ends the wait too.
        if (handle().post([ran = std::move(ran)] { ran->set_value(); })) done.wait();
    }

    // Runs `task` on the event loop and waits for it.
    template <class F>
    auto on_loop(F task) {
        return framework::fakes::run_on_loop(handle(), std::move(task));
    }

    // The scripts web view `index` (in the order of the labels) has run so far. Emissions name
    // their ids in no defined order: here they are sorted.
    std::vector<std::string> scripts(std::size_t index) {
        sync();
        auto& view = *host.opened.at(index).view;
        std::lock_guard lock(view.mutex);
        std::vector<std::string> scripts;
        for (const auto& script : view.scripts) scripts.push_back(with_sorted_ids(script));
        return scripts;
    }

    // Calls command `command` of the group as the page of web view `webview` would, and waits
    // for its reply.
    framework::InvokeReply call(framework::CommandGroup& group, std::string command,
                                framework::InvokeBody body, std::string webview = "main") {
        std::promise<framework::InvokeReply> replied;
        framework::Invoke invoke{std::move(command),
                                 std::move(body),
                                 {},
                                 webview,
                                 webview,
                                 framework::ReplySink([&](framework::InvokeReply reply) {
                                     replied.set_value(std::move(reply));
                                 }),
                                 kPageDocument};
        EXPECT_TRUE(group.handle(handle(), invoke));
        auto future = replied.get_future();
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply";
            return framework::reply::Failure{"no reply"};
        }
        return future.get();
    }

    // Ends the event loop: every window reports its end.
    void stop() {
        if (!loop_.joinable()) return;
        handle().post([this] {
            for (std::size_t i = 0; i < host.opened.size(); ++i) host.destroy(i);
        });
        loop_.join();
    }

    std::shared_ptr<PageListenerRegistry> registry = std::make_shared<PageListenerRegistry>();
    std::shared_ptr<EventIdCounter> ids = std::make_shared<EventIdCounter>();
    std::shared_ptr<PageEventDelivery> delivery = std::make_shared<PageEventDelivery>(registry);
    std::shared_ptr<EventCommands> commands =
        std::make_shared<EventCommands>(registry, ids, delivery);
    framework::fakes::RecordingHost host;

  private:
    static std::string with_sorted_ids(const std::string& script) {
        constexpr std::string_view tail = "]) })()";
        const auto open = script.rfind('[');
        if (!script.ends_with(tail) || open == std::string::npos) return script;
        std::vector<unsigned long> ids;
        std::istringstream list(script.substr(open + 1, script.size() - tail.size() - open - 1));
        for (std::string id; std::getline(list, id, ',');) ids.push_back(std::stoul(id));
        std::sort(ids.begin(), ids.end());
        std::string sorted = script.substr(0, open + 1);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i > 0) sorted += ',';
            sorted += std::to_string(ids[i]);
        }
        return sorted + std::string(tail);
    }

    std::filesystem::path data_folder_ =
        std::filesystem::temp_directory_path() /
        (std::string("bridge-events-") +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    framework::fakes::WindowReady ready_;
    std::optional<framework::App> app_;
    std::thread loop_;
};

}  // namespace bridge::testing
