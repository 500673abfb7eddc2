#pragma once
// WHATWG URL Pattern: patterns over the components of a URL, compiled to regular
// expressions, and matching of URLs against them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/url.h"

namespace common {

// The URLPatternInit dictionary: component pattern strings (or, when matching, component
// values), each absent unless given.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    bool operator==(const UrlPatternInit&) const = default;
};

// Splits a constructor string such as "https://*.example.net/app/*" into its components.
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

enum class UrlPatternCase { Sensitive, Insensitive };

// What one component of a matched URL gave: its value and each group's capture.
struct UrlPatternComponentResult {
    std::string input;
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
    UrlPatternComponentResult protocol;
    UrlPatternComponentResult username;
    UrlPatternComponentResult password;
    UrlPatternComponentResult hostname;
    UrlPatternComponentResult port;
    UrlPatternComponentResult pathname;
    UrlPatternComponentResult search;
    UrlPatternComponentResult hash;
};

// A compiled pattern. Immutable after compilation, so one pattern may be tested from any
// number of threads at once.
class UrlPattern {
  public:
    static Result<UrlPattern> compile(const UrlPatternInit& init,
                                      UrlPatternCase letter_case = UrlPatternCase::Sensitive);
    // A constructor string; without a base URL it must name a protocol.
    static Result<UrlPattern> compile(std::string_view constructor_string,
                                      std::optional<std::string_view> base_url = std::nullopt,
                                      UrlPatternCase letter_case = UrlPatternCase::Sensitive);

    // Whether every component matches. An input that cannot be parsed, or that is too long
    // for the matcher's memory bound, does not match.
    bool test(const Url& url) const;
    bool test(std::string_view input,
              std::optional<std::string_view> base_url = std::nullopt) const;
    bool test(const UrlPatternInit& input) const;

    std::optional<UrlPatternResult> exec(const Url& url) const;
    std::optional<UrlPatternResult> exec(
        std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
    std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

    // The normalised pattern string of each component.
    const std::string& protocol() const;
    const std::string& username() const;
    const std::string& password() const;
    const std::string& hostname() const;
    const std::string& port() const;
    const std::string& pathname() const;
    const std::string& search() const;
    const std::string& hash() const;
    // Whether any component holds a custom regular expression group.
    bool has_regexp_groups() const;

    struct Components;

  private:
    explicit UrlPattern(std::shared_ptr<const Components> components)
        : components_(std::move(components)) {}

    std::shared_ptr<const Components> components_;
};

}  // namespace common
