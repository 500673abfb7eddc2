#include "common/url_pattern.h"

#include "url_pattern_canonicalize.h"
#include "url_pattern_component.h"
#include "url_pattern_init.h"

namespace common {

using url_pattern::Component;
using url_pattern::PatternOptions;

struct UrlPattern::Components {
    Component protocol;
    Component username;
    Component password;
    Component hostname;
    Component port;
    Component pathname;
    Component search;
    Component hash;
};

namespace {

// A hostname pattern that starts with "[" (or an escaped or grouped "[") is an IPv6 address.
bool is_ipv6_hostname_pattern(std::string_view pattern) {
    if (pattern.size() < 2) return false;
    return pattern[0] == '[' || ((pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '[');
}

Result<std::string> canonicalize_port_of_any_scheme(std::string_view value) {
    return url_pattern::canonicalize_port(value);
}

Result<UrlPattern::Components> compile_components(UrlPatternInit init, UrlPatternCase letter_case) {
    for (auto* field : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                        &init.pathname, &init.search, &init.hash}) {
        if (!*field) *field = "*";
    }
    if (default_port(*init.protocol) &&
        std::to_string(*default_port(*init.protocol)) == *init.port) {
        init.port = "";
    }
    const PatternOptions defaults;
    const PatternOptions hostname_options{".", "", false};
    const bool ignore_case = letter_case == UrlPatternCase::Insensitive;
    const PatternOptions case_options{"", "", ignore_case};
    const PatternOptions pathname_options{"/", "/", ignore_case};

    auto compile = [](const std::string& text, auto canonicalize, const PatternOptions& options) {
        return url_pattern::compile_component(text, canonicalize, options);
    };
    auto protocol = compile(*init.protocol, url_pattern::canonicalize_protocol, defaults);
    if (!protocol) return Failure{protocol.error()};
    auto username = compile(*init.username, url_pattern::canonicalize_username, defaults);
    if (!username) return Failure{username.error()};
    auto password = compile(*init.password, url_pattern::canonicalize_password, defaults);
    if (!password) return Failure{password.error()};
    auto hostname =
        compile(*init.hostname,
                is_ipv6_hostname_pattern(*init.hostname) ? url_pattern::canonicalize_ipv6_hostname
                                                         : url_pattern::canonicalize_hostname,
                hostname_options);
    if (!hostname) return Failure{hostname.error()};
    auto port = compile(*init.port, canonicalize_port_of_any_scheme, defaults);
    if (!port) return Failure{port.error()};
    const bool special = protocol->matches_special_scheme();
    auto pathname =
        special ? compile(*init.pathname, url_pattern::canonicalize_pathname, pathname_options)
                : compile(*init.pathname, url_pattern::canonicalize_opaque_pathname, case_options);
    if (!pathname) return Failure{pathname.error()};
    auto search = compile(*init.search, url_pattern::canonicalize_search, case_options);
    if (!search) return Failure{search.error()};
    auto hash = compile(*init.hash, url_pattern::canonicalize_hash, case_options);
    if (!hash) return Failure{hash.error()};
    return UrlPattern::Components{std::move(*protocol), std::move(*username), std::move(*password),
                                  std::move(*hostname), std::move(*port),     std::move(*pathname),
                                  std::move(*search),   std::move(*hash)};
}

// The component values of a URL as a pattern compares them.
UrlPatternInit values_of(const Url& url) {
    UrlPatternInit values;
    values.protocol = url.scheme();
    values.username = url.username();
    values.password = url.password();
    values.hostname = url.host() ? url.host()->serialize() : "";
    values.port = url.port_text();
    values.pathname = url.pathname();
    values.search = url.query().value_or("");
    values.hash = url.fragment().value_or("");
    return values;
}

}  // namespace

Result<UrlPattern> UrlPattern::compile(const UrlPatternInit& init, UrlPatternCase letter_case) {
    auto processed = url_pattern::process_init(init, url_pattern::InitType::Pattern, {});
    if (!processed) return Failure{processed.error()};
    auto components = compile_components(std::move(*processed), letter_case);
    if (!components) return Failure{components.error()};
    return UrlPattern(std::make_shared<const Components>(std::move(*components)));
}

Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string,
                                       std::optional<std::string_view> base_url,
                                       UrlPatternCase letter_case) {
    auto init = parse_constructor_string(constructor_string);
    if (!init) return Failure{init.error()};
    if (!base_url && !init->protocol) {
        return fail("invalid URL pattern: a relative pattern needs a base URL");
    }
    if (base_url) init->base_url = std::string(*base_url);
    return compile(*init, letter_case);
}

namespace {

// The URL, read against the base URL when one is given; nullopt when either fails to parse.
std::optional<UrlPatternInit> values_of(std::string_view input,
                                        std::optional<std::string_view> base_url) {
    std::optional<Url> base;
    if (base_url) {
        auto parsed = Url::parse(*base_url);
        if (!parsed) return std::nullopt;
        base = std::move(*parsed);
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (!url) return std::nullopt;
    return values_of(*url);
}

// The init's components canonicalised, each absent one empty; nullopt when one is invalid.
std::optional<UrlPatternInit> values_of(const UrlPatternInit& input) {
    const std::string empty;
    const UrlPatternInit defaults{empty, empty, empty, empty, empty, empty, empty, empty, {}};
    auto values = url_pattern::process_init(input, url_pattern::InitType::Url, defaults);
    if (!values) return std::nullopt;
    return std::move(*values);
}

using ComponentField =
    std::pair<Component UrlPattern::Components::*, std::optional<std::string> UrlPatternInit::*>;
constexpr ComponentField kFields[] = {
    {&UrlPattern::Components::protocol, &UrlPatternInit::protocol},
    {&UrlPattern::Components::username, &UrlPatternInit::username},
    {&UrlPattern::Components::password, &UrlPatternInit::password},
    {&UrlPattern::Components::hostname, &UrlPatternInit::hostname},
    {&UrlPattern::Components::port, &UrlPatternInit::port},
    {&UrlPattern::Components::pathname, &UrlPatternInit::pathname},
    {&UrlPattern::Components::search, &UrlPatternInit::search},
    {&UrlPattern::Components::hash, &UrlPatternInit::hash},
};

bool test_values(const UrlPattern::Components& components,
                 const std::optional<UrlPatternInit>& values) {
    if (!values) return false;
    for (const auto& [component, value] : kFields) {
        if (!(components.*component).test(((*values).*value).value_or(""))) return false;
    }
    return true;
}

std::optional<UrlPatternResult> match_values(const UrlPattern::Components& components,
                                             const std::optional<UrlPatternInit>& values) {
    if (!values) return std::nullopt;
    UrlPatternResult result;
    UrlPatternComponentResult* const outputs[] = {
        &result.protocol, &result.username, &result.password, &result.hostname,
        &result.port,     &result.pathname, &result.search,   &result.hash,
    };
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const auto& [component, value] = kFields[i];
        auto matched = (components.*component).match(((*values).*value).value_or(""));
        if (!matched) return std::nullopt;
        *outputs[i] = std::move(*matched);
    }
    return result;
}

}  // namespace

bool UrlPattern::test(const Url& url) const {
    return test_values(*components_, values_of(url));
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
    return test_values(*components_, values_of(input, base_url));
}

bool UrlPattern::test(const UrlPatternInit& input) const {
    return test_values(*components_, values_of(input));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
    return match_values(*components_, values_of(url));
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
    return match_values(*components_, values_of(input, base_url));
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
    return match_values(*components_, values_of(input));
}

const std::string& UrlPattern::protocol() const {
    return components_->protocol.pattern_string;
}
const std::string& UrlPattern::username() const {
    return components_->username.pattern_string;
}
const std::string& UrlPattern::password() const {
    return components_->password.pattern_string;
}
const std::string& UrlPattern::hostname() const {
    return components_->hostname.pattern_string;
}
const std::string& UrlPattern::port() const {
    return components_->port.pattern_string;
}
const std::string& UrlPattern::pathname() const {
    return components_->pathname.pattern_string;
}
const std::string& UrlPattern::search() const {
    return components_->search.pattern_string;
}
const std::string& UrlPattern::hash() const {
    return components_->hash.pattern_string;
}

bool UrlPattern::has_regexp_groups() const {
    for (const Component* component :
         {&components_->protocol, &components_->username, &components_->password,
          &components_->hostname, &components_->port, &components_->pathname, &components_->search,
          &components_->hash}) {
        if (component->has_regexp_groups) return true;
    }
    return false;
}

}  // namespace common
