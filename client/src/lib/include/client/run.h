#pragma once
// Start-up of the client: the builder with the client's state, listener and command handler,
// the application context built on a thread of its own, then the framework's event loop.

#include <filesystem>
#include <functional>
#include <memory>

#include "common/result.h"
#include "context/application_context.h"
#include "platform/web_view_host.h"
#include "platform/window_list.h"

namespace client {

// The exit status of every fatal start-up failure.
inline constexpr int kFatalExitStatus = 101;

// What start-up is handed by the entry point (the real ones) or by a test.
struct StartupServices {
    std::function<common::Result<context::ApplicationContext>()> build_context;
    std::function<common::Result<std::unique_ptr<platform::WebViewHost>>()> make_web_view_host;
    std::unique_ptr<platform::WindowList> windows;
    std::filesystem::path build_tree_helper;
};

// The production services: the compiled-in context, the platform's web view host and window
// list, and the helper's place in this build tree.
StartupServices system_startup_services();

// Runs the client until its event loop ends and returns the process's exit status: 0, or 101
// after a fatal start-up failure, whose report has gone to standard error.
int run(StartupServices services);

}  // namespace client
