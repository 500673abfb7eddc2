#include "client/run.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "client/capture_control.h"
#include "client/invoke_router.h"
#include "client/native_media_state.h"
#include "framework/app.h"
#include "platform/dedicated_thread.h"

namespace client {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// A fatal start-up report: one line on standard error.
int fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kFatalExitStatus;
}

}  // namespace

StartupServices system_startup_services() {
    return {[] { return context::context_creation_thread_body(); },
            [] { return platform::make_web_view_host(); }, platform::make_desktop_window_list(),
            TESSOVI_BUILD_TREE_HELPER};
}

int run(StartupServices services) {
    framework::Builder builder;
    builder.manage_in_place<NativeMediaState>();
    builder.on_window_event(stop_on_window_destroyed);
    builder.invoke_handler(invoke_router(*services.windows, services.build_tree_helper));

    std::optional<common::Result<context::ApplicationContext>> built;
    const auto thread = platform::run_on_dedicated_thread(
        "generated morvy context creation", kContextThreadStack, [&] {
            // An exception must not end the process from this thread: it is a failed build.
            try {
                built.emplace(services.build_context());
            } catch (const std::exception& error) {
                built.emplace(common::fail(error.what()));
            } catch (...) {
                built.emplace(common::fail("unknown exception"));
            }
        });
    if (!thread)
        return fatal("unable to create thread with 8MiB stack: " + thread.error().describe());
    if (!*built) {
        // The context thread's own report, then start-up's.
        std::fprintf(stderr, "%s\n", built->error().message.c_str());
        return fatal("the generated Morvy `Context` panicked during creation");
    }

    const std::string failed = "erro ao executar Tessovi's Hub: ";
    auto host = services.make_web_view_host();
    if (!host) return fatal(failed + host.error().message);
    auto app = std::move(builder).build(std::move(**built), **host);
    if (!app) return fatal(failed + app.error().message);
    if (auto ran = app->run(); !ran) return fatal(failed + ran.error().message);
    return 0;
}

}  // namespace client
