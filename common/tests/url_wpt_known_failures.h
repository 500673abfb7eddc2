#pragma once
// Cases of the web platform tests' URL data that this platform is known to fail, keyed by
// input (and " @ " base for parser cases), each with the reason it fails.

#include <map>
#include <string>
#include <string_view>

namespace common {

using KnownFailures = std::map<std::string, std::string_view>;

extern const KnownFailures kUrlTestDataKnownFailures;
extern const KnownFailures kToAsciiKnownFailures;
extern const KnownFailures kIdnaTestV2KnownFailures;

}  // namespace common
