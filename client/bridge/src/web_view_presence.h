#pragma once

#include <algorithm>
#include <string_view>

#include "framework/app.h"

namespace bridge {

// Whether the web view that registered a transport still exists.
inline bool has_webview(const framework::AppHandle& app, std::string_view label) {
    const auto labels = app.webview_labels();
    return std::ranges::find(labels, label) != labels.end();
}

}  // namespace bridge
