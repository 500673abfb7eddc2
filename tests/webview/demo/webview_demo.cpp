// Opens window "main" of the shipped configuration through the framework and the Linux web
// view host, with no page bridge, and prints the window events it hears. Closes the window
// after the number of seconds given as its one argument (none: stays until closed).

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <variant>

#include "context/context_constants.h"
#include "framework/app.h"
#include "platform/web_view_host.h"

namespace {

const char* name_of(const framework::WindowEvent& event) {
    using namespace framework::window_event;
    if (std::holds_alternative<WindowCreated>(event)) return "window created";
    if (std::holds_alternative<WebviewCreated>(event)) return "web view created";
    if (std::holds_alternative<Destroyed>(event)) return "destroyed";
    if (std::holds_alternative<CloseRequested>(event)) return "close requested";
    return "other";
}

}  // namespace

int main(int argc, char** argv) {
    auto built = context::context_creation_thread_body();
    auto host = platform::make_web_view_host();
    if (!built || !host) {
        std::cerr << "demo: " << (built ? host.error() : built.error()).message << "\n";
        return 1;
    }
    framework::Builder builder;
    builder.on_window_event(
        [](const framework::Window& window, const framework::WindowEvent& event) {
            std::cerr << "demo: " << window.label << ": " << name_of(event) << "\n";
        });
    auto app = std::move(builder).build(std::move(*built), **host);
    if (!app) {
        std::cerr << "demo: " << app.error().message << "\n";
        return 1;
    }
    std::thread closer;
    if (argc > 1) {
        closer = std::thread([handle = app->handle(), seconds = std::atoi(argv[1])] {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            handle.exit();
        });
    }
    auto ran = app->run();
    if (closer.joinable()) closer.join();
    if (!ran) {
        std::cerr << "demo: " << ran.error().message << "\n";
        return 1;
    }
    return 0;
}
