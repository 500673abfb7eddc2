#include "client/run.h"

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/events/page_events.h"
#include "bridge/invoke_key.h"
#include "bridge/page_bridge.h"
#include "bridge/page_scripts.h"
#include "client/capture_control.h"
#include "client/invoke_router.h"
#include "client/native_media_state.h"
#include "common/standard_error.h"
#include "framework/app.h"
#include "framework/command_group.h"
#include "platform/dedicated_thread.h"
#include "platform/termination_request.h"

namespace client {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// A fatal start-up report: one line on standard error.
int start_up_failure(const std::string& message) {
    common::write_standard_error(message + "\n");
    return kFatalExitStatus;
}

// The page scripts of every configured window, rendered before any window exists, so that a
// failure ends start-up instead of leaving a page without its API.
common::Result<std::map<std::string, std::vector<std::string>, std::less<>>> render_page_scripts(
    const bridge::RunScripts& run_scripts, const context::AppConfiguration& configuration) {
    std::map<std::string, std::vector<std::string>, std::less<>> scripts;
    for (const auto& window : configuration.windowList) {
        // Each window holds one web view of its own label.
        auto rendered =
            bridge::render_document_scripts(run_scripts, window.label, window.label, configuration);
        if (!rendered) return common::Failure{rendered.error()};
        scripts.emplace(window.label, std::move(*rendered));
    }
    return scripts;
}

}  // namespace

StartupServices system_startup_services() {
    return {[] { return context::context_creation_thread_body(); },
            [] { return platform::make_web_view_host(); }, platform::make_desktop_window_list(),
            TESSOVI_BUILD_TREE_HELPER};
}

int run(StartupServices services) {
    const std::string failed = "erro ao executar Tessovi's Hub: ";
    framework::Builder builder;
    auto invoke_key = bridge::make_invoke_key();
    if (!invoke_key) return start_up_failure(failed + invoke_key.error().message);
    auto run_scripts = bridge::render_run_scripts(*invoke_key);
    if (!run_scripts) return start_up_failure(failed + run_scripts.error().message);
    builder.manage_in_place<NativeMediaState>();
    builder.on_window_event(stop_on_window_destroyed);
    builder.invoke_handler(invoke_router(*services.windows, services.build_tree_helper));
    auto events = bridge::make_page_events();
    builder.event_delivery(events.delivery);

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
        return start_up_failure("unable to create thread with 8MiB stack: " +
                                thread.error().describe());
    if (!*built) {
        // The context thread's own report, then start-up's.
        common::write_standard_error(built->error().message + "\n");
        return start_up_failure("the generated Morvy `Context` panicked during creation");
    }

    auto page_scripts = render_page_scripts(*run_scripts, (*built)->configuration);
    if (!page_scripts) return start_up_failure(failed + page_scripts.error().message);
    auto groups = framework::builtin_command_groups();
    groups.emplace("event", events.commands);
    builder.page_bridge(bridge::make_page_bridge(
        std::move(*invoke_key), std::move(groups),
        [scripts = std::move(*page_scripts)](std::string_view window_label, std::string_view) {
            auto found = scripts.find(window_label);
            return found == scripts.end() ? std::vector<std::string>() : found->second;
        }));

    auto host = services.make_web_view_host();
    if (!host) return start_up_failure(failed + host.error().message);
    auto app = std::move(builder).build(std::move(**built), **host);
    if (!app) return start_up_failure(failed + app.error().message);
    // A request to end the client stops its capture first, as a stop command would.
    auto watched = platform::on_termination_request([handle = app->handle()] {
        if (NativeMediaState* state = handle.state<NativeMediaState>()) stop(*state);
    });
    if (!watched) return start_up_failure(failed + watched.error().describe());
    const auto ran = app->run();
    // Lets go of the application before it is destroyed.
    (void)platform::on_termination_request({});
    if (!ran) return start_up_failure(failed + ran.error().message);
    return 0;
}

}  // namespace client
