// Stands in for the client in the test of its browser's end: opens a web view whose page keeps
// its renderer busy, with the data folder named by its argument; lets a termination request end
// it as it ends the client; prints "busy" once the page has begun its loop and waits to be ended.

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/termination_request.h"
#include "platform/web_view_host.h"

namespace {

// Tells the host that its loop begins, then keeps the renderer busy for good.
constexpr const char* kBusyPage =
    "data:text/html,<script>fetch('http://ipc.localhost/busy',{method:'POST',body:'busy'});"
    "for(;;){}</script>";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (!platform::on_termination_request([] {})) return 3;
    auto host = platform::make_web_view_host();
    if (!host) return 4;
    platform::WebViewOptions options;
    options.url = kBusyPage;
    options.data_folder = argv[1];
    platform::WebViewHandlers handlers;
    handlers.on_ipc_request = [](platform::IpcRequest, platform::IpcResponder) {
        std::printf("busy\n");
        std::fflush(stdout);
    };
    auto view = (*host)->open(std::move(options), std::move(handlers));
    if (!view) return 5;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
