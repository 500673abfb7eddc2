#pragma once
// The rule every event name follows.

#include <string_view>

namespace bridge {

// Every character a Unicode letter or digit (see common::is_alphanumeric) or one of "-", "/",
// ":" and "_"; the empty name passes. Ill-formed UTF-8 fails. Because the rule leaves out
// quotes, backslashes and white space, a valid name can stand between single quotes in a script.
bool is_valid_event_name(std::string_view name);

}  // namespace bridge
