#include "context/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace context {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), is_digit);
}

// A numeric field: digits only, no leading zero, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

enum class Identifiers { PreRelease, Build };

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric pre-release identifiers have
// no leading zero.
bool valid_identifiers(std::string_view text, Identifiers kind) {
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) {
            return false;
        }
        if (kind == Identifiers::PreRelease && part.size() > 1 && part[0] == '0' &&
            all_digits(part)) {
            return false;
        }
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

common::Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    auto invalid = [text](std::string_view why) {
        return common::fail("invalid semantic version \"" + std::string(text) +
                            "\": " + std::string(why));
    };
    std::string_view rest = text;
    SemanticVersion version;

    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = rest.substr(plus + 1);
        if (!valid_identifiers(version.build, Identifiers::Build)) {
            return invalid("bad build metadata");
        }
        rest = rest.substr(0, plus);
    }
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        version.preRelease = rest.substr(dash + 1);
        if (!valid_identifiers(version.preRelease, Identifiers::PreRelease)) {
            return invalid("bad pre-release");
        }
        rest = rest.substr(0, dash);
    }

    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) {
            return invalid("expected major.minor.patch");
        }
        const auto number = parse_number(rest.substr(0, dot));
        if (!number) return invalid("bad version number");
        *fields[i] = *number;
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!preRelease.empty()) text += "-" + preRelease;
    if (!build.empty()) text += "+" + build;
    return text;
}

}  // namespace context
