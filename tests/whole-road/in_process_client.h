#pragma once
// The client's framework in-process with the page bridge, as start-up installs it, for tests
// that run the real Linux host headless and play the native side themselves.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/events/page_events.h"
#include "bridge/invoke_key.h"
#include "bridge/page_bridge.h"
#include "bridge/page_scripts.h"
#include "common/result.h"
#include "context/app_configuration.h"
#include "context/application_context.h"
#include "framework/app.h"
#include "platform/web_view_host.h"

namespace test_support {

inline void install_page_bridge(framework::Builder& builder,
                                const context::AppConfiguration& configuration) {
    auto key = bridge::make_invoke_key();
    ASSERT_TRUE(key);
    auto run_scripts = bridge::render_run_scripts(*key);
    ASSERT_TRUE(run_scripts);
    auto events = bridge::make_page_events();
    auto groups = framework::builtin_command_groups();
    groups[std::string(bridge::kEventCommandGroup)] = events.commands;
    builder.event_delivery(events.delivery);
    builder.page_bridge(bridge::make_page_bridge(
        *key, groups,
        [scripts = *run_scripts, configuration](std::string_view window, std::string_view view) {
            auto all = bridge::render_document_scripts(scripts, window, view, configuration);
            return all ? *all : std::vector<std::string>{};
        }));
}

// The application built from `builder` with the page bridge, on this platform's host.
struct InProcessClient {
    std::unique_ptr<platform::WebViewHost> host;  // outlives the application
    std::optional<framework::App> app;
};

// `host`: this platform's host, or one that a test wraps around it.
inline void build_in_process_client(framework::Builder builder, InProcessClient& client,
                                    std::unique_ptr<platform::WebViewHost> host = nullptr) {
    auto context = context::context_creation_thread_body();
    ASSERT_TRUE(context) << context.error().message;
    install_page_bridge(builder, context->configuration);
    if (!host) {
        auto made = platform::make_web_view_host();
        ASSERT_TRUE(made) << made.error().message;
        host = std::move(*made);
    }
    client.host = std::move(host);
    auto app = std::move(builder).build(std::move(*context), *client.host);
    ASSERT_TRUE(app) << app.error().message;
    client.app.emplace(std::move(*app));
}

}  // namespace test_support
