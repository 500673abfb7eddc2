// Under Wine, on the stand-in runtime: the framework with the page bridge and the Windows host,
// in-process. A front end that listened for the close request and then reloaded no longer holds
// the close: its listener went with its document.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "bridge/events/window_page_event.h"
#include "common/utf.h"
#include "framework/app.h"
#include "in_process_client.h"

namespace {

std::wstring wide(std::string_view text) {
    const auto utf16 = common::utf8_to_utf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string utf8(std::wstring_view text) {
    return common::utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A guard against hangs, not a speed goal.
constexpr auto kPatience = std::chrono::seconds(60);

template <class F>
F* stand_in(const char* name) {
    HMODULE module = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
    auto* found = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!found) ADD_FAILURE() << "the stand-in runtime has no " << name;
    return found;
}

// The invoke key the page bridge put into the documents' scripts.
std::string invoke_key() {
    const int size = stand_in<int()>("stand_in_record_size")();
    for (int i = 0; i < size; ++i) {
        const std::string entry = utf8(stand_in<const wchar_t*(int)>("stand_in_record_entry")(i));
        // The key is the first string after its name; it needs no escape.
        const auto start = entry.find("const invokeKey = ");
        if (start == std::string::npos) continue;
        const auto key = entry.find('"', start) + 1;
        return entry.substr(key, entry.find('"', key) - key);
    }
    return {};
}

// Whether the page's callback `callback` has been run in the top document.
bool called_back(int callback) {
    const std::string call = "runCallback(" + std::to_string(callback) + ",";
    const int size = stand_in<int()>("stand_in_record_size")();
    for (int i = 0; i < size; ++i) {
        const std::string entry = utf8(stand_in<const wchar_t*(int)>("stand_in_record_entry")(i));
        if (entry.starts_with("execute:") && entry.find(call) != std::string::npos) return true;
    }
    return false;
}

TEST(WindowsCloseTest, AReloadedFrontEndNoLongerHoldsTheClose) {
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                            wide(STAND_IN_RUNTIME_FOLDER).c_str());
    std::promise<void> created;
    framework::Builder builder;
    builder.on_window_event([&](const framework::Window&, const framework::WindowEvent& event) {
        if (std::holds_alternative<framework::window_event::WebviewCreated>(event))
            created.set_value();
    });
    test_support::InProcessClient client;
    test_support::build_in_process_client(std::move(builder), client);
    if (HasFatalFailure()) return;
    const framework::AppHandle handle = client.app->handle();

    // Runs `task` on the window's thread, which the stand-in is played on, and waits for it.
    const auto on_loop = [&](auto task) {
        std::promise<decltype(task())> done;
        EXPECT_TRUE(handle.post([&] { done.set_value(task()); }));
        return done.get_future().get();
    };
    bool listened = false;
    std::promise<void> closed;
    std::thread page_side([&] {
        created.get_future().wait();
        const std::string front_end = handle.configuration().frontendUrl.href();
        on_loop([&] {
            const std::string listen =
                R"({"cmd":"plugin:event|listen","callback":1,"error":2,"options":null,)"
                R"("payload":{"event":")" +
                std::string(bridge::kCloseRequestedEvent) +
                R"(","target":{"kind":"Window","label":"main"},"handler":3},)"
                R"("__MORVY_INVOKE_KEY__":")" +
                invoke_key() + R"("})";
            stand_in<void(const wchar_t*, const wchar_t*)>("stand_in_post_message")(
                wide(listen).c_str(), wide(front_end).c_str());
            return true;
        });
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (!(listened = on_loop([] { return called_back(1); })) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        on_loop([] {
            stand_in<void()>("stand_in_navigate")();
            return true;
        });
        // The document's end reaches the bridge on the loop before this close request.
        handle.post([handle] { handle.request_close("main"); });
        if (closed.get_future().wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the close is still held";
            handle.exit();
        }
    });
    const auto ran = client.app->run();  // until window "main" is gone
    closed.set_value();
    page_side.join();
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_TRUE(listened) << "the front end's listen got no answer";
}

}  // namespace
