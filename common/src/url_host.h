#pragma once
// The URL Standard's host parser.

#include <string_view>

#include "common/result.h"
#include "common/url.h"

namespace common {

// Special schemes have domains or IP addresses; other schemes have opaque hosts or IPv6.
enum class HostSyntax { Special, Opaque };

// `input` is the host text as it appears in the URL (UTF-8, not yet percent-decoded).
Result<Host> parse_host(std::string_view input, HostSyntax syntax);

}  // namespace common
