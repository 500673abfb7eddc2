#pragma once
// The top layer of the DevTools host: a web view window made of one Chromium browser.

#include <memory>

#include "chromium_launch.h"
#include "common/result.h"
#include "platform/web_view_host.h"

namespace platform::chromium {

// Starts Chromium with `settings` (the data folder and size are taken from `options`), sets up
// every page and frame target for the options' scripts, ipc requests, messages and user agent,
// then opens the options' address.
common::Result<std::unique_ptr<WebView>> open_web_view(LaunchSettings settings,
                                                       WebViewOptions options,
                                                       WebViewHandlers handlers);

}  // namespace platform::chromium
