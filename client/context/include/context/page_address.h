#pragma once
// The address a window's web view opens for the page path in its settings.

#include <string_view>

#include "common/result.h"
#include "common/url.h"

namespace context {

// "index.html" exactly opens the base itself; any other path is resolved against the base by
// the URL parser. The base is the front-end address, which is always an address here.
common::Result<common::Url> page_address(const common::Url& frontend_url,
                                         std::string_view page_path);

}  // namespace context
