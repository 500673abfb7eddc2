#pragma once
// The system's UTS #46 ToASCII, called by domain_to_ascii for domains that need IDNA.

#include <string>
#include <string_view>

#include "common/result.h"

namespace common {

// Non-transitional ToASCII with CheckHyphens off, CheckBidi and CheckJoiners on;
// UseSTD3ASCIIRules and VerifyDnsLength follow `be_strict`. `domain` is valid UTF-8.
Result<std::string> platform_domain_to_ascii(std::string_view domain, bool be_strict);

}  // namespace common
