#pragma once
// Processing of a URLPatternInit: fills components in from the base URL and canonicalises
// them (for URLs) or keeps them as pattern text (for patterns).

#include "common/result.h"
#include "common/url_pattern.h"

namespace common::url_pattern {

enum class InitType { Pattern, Url };

// `defaults` gives each component's value before the init's own and its base URL's apply.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                    const UrlPatternInit& defaults);

}  // namespace common::url_pattern
