#pragma once
// Command arguments as the page sends them, and the extraction of a text argument with the
// failure texts the page sees.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "framework/invoke.h"

namespace client {

// A JSON value (normally an object), or the raw bytes of a binary call.
using CommandArguments = framework::InvokeBody;

// The member `key` of the arguments as text, or the failure text
// "invalid args `key` for command `command`: " + the reason.
common::Result<std::string> text_argument(const CommandArguments& arguments,
                                          std::string_view command, std::string_view key);

}  // namespace client
