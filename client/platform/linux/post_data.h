#pragma once
// The body of a request that Chromium paused. Chromium puts the whole body into the event that
// announces the request, as base64 parts (and once more as text, which the pipe reader passes
// over), and offers no command to fetch it later; so the host keeps the parts and decodes them
// only when the body is asked for.

#include <nlohmann/json.hpp>

#include "platform/web_view_host.h"

namespace platform::chromium {

// The reader of the body of `request` (a Fetch.requestPaused event's request). It answers at
// once: a body whose decoded length is over the limit, or one with a part too long for the
// pipe reader to keep, is never decoded.
IpcBodyReader post_data_reader(nlohmann::json request);

}  // namespace platform::chromium
