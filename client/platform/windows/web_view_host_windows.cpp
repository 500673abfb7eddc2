#include "platform/web_view_host.h"

namespace platform {

// The Windows host needs the web view SDK, which this build does not have.
common::Result<std::unique_ptr<WebViewHost>> make_web_view_host() {
    return common::fail("make_web_view_host: this build has no web view host for Windows");
}

}  // namespace platform
