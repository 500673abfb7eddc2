#pragma once
// One window "main"-style host window holding the platform's web view.

#include <memory>

#include "common/result.h"
#include "platform/web_view_host.h"
#include "runtime_loader.h"

namespace platform::webview2 {

// On the thread whose message loop is to serve the window: creates the window and its web
// view, adds the document scripts, and navigates once the runtime has confirmed them all.
// Serves the thread's messages until then.
common::Result<std::unique_ptr<WebView>> open_web_view(const Runtime& runtime,
                                                       WebViewOptions options,
                                                       WebViewHandlers handlers);

}  // namespace platform::webview2
