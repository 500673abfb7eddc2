// The web platform tests' URL data: every case must pass except the known failures listed
// here, each with its reason, so that a regression fails the build.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "common/url.h"
#include "url_wpt_known_failures.h"

namespace common {
namespace {

using nlohmann::json;

int hex_escape_value(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The data holds lone surrogates, which the tests' scripts hand to the URL parser as U+FFFD
// (a scalar value string); the JSON reader refuses them, so they are replaced beforehand.
std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const int unit = hex_escape_value(text, i);
        if (unit < 0) {
            // Copies an escape pair whole, so that "\\u" is not read as an escape.
            const std::size_t length = text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const bool lead = unit >= 0xD800 && unit <= 0xDBFF;
        const int next = hex_escape_value(text, i + 6);
        if (lead && next >= 0xDC00 && next <= 0xDFFF) {
            out.append(text.substr(i, 12));
            i += 12;
        } else {
            out.append(unit >= 0xD800 && unit <= 0xDFFF ? "\\uFFFD" : text.substr(i, 6));
            i += 6;
        }
    }
    return out;
}

std::optional<json> load(const std::string& name) {
    std::ifstream file(std::string(URL_TESTDATA_DIR) + "/" + name, std::ios::binary);
    if (!file) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return json::parse(replace_lone_surrogate_escapes(text));
}

// Compares one parse result with a case's expected components; empty when they agree.
std::string mismatch(const json& expected, const Result<Url>& url) {
    if (expected.value("failure", false)) return url ? "parsed as " + url->href() : "";
    if (!url) return "failed: " + url.error().message;
    const std::map<std::string, std::string> actual{
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host_text()},    {"hostname", url->hostname()},
        {"port", url->port_text()},    {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin()},
    };
    std::string differences;
    for (const auto& [key, value] : actual) {
        if (expected.contains(key) && expected[key].get<std::string>() != value) {
            differences += key + " is \"" + value + "\", expected \"" +
                           expected[key].get<std::string>() + "\"; ";
        }
    }
    return differences;
}

// Names a case in the known-failure lists: its input, and its base when it has one.
std::string case_key(const json& entry) {
    std::string key = entry["input"].get<std::string>();
    if (entry.contains("base") && entry["base"].is_string()) {
        key += " @ " + entry["base"].get<std::string>();
    }
    return key;
}

// Runs `check` on every case of a data file and fails on an unexpected result either way: a
// failure not in `known`, or a known failure that now passes. `check` gives nothing for a
// case it cannot run, an empty text for a pass, and otherwise what went wrong.
template <class Check>
void run_data_file(const std::string& name, const KnownFailures& known, Check check) {
    const std::optional<json> data = load(name);
    if (!data) GTEST_SKIP() << name << " not found in " << URL_TESTDATA_DIR;
    int passed = 0, failed = 0, known_failed = 0;
    for (const json& entry : *data) {
        if (!entry.is_object()) continue;  // a comment
        const std::optional<std::string> problem = check(entry);
        if (!problem) continue;
        const std::string key = case_key(entry);
        const auto known_failure = known.find(key);
        if (problem->empty()) {
            ++passed;
            if (known_failure != known.end()) {
                ADD_FAILURE() << "known failure now passes, remove it: " << key << " ("
                              << known_failure->second << ")";
            }
        } else {
            ++failed;
            if (known_failure == known.end()) {
                ADD_FAILURE() << key << ": " << *problem;
            } else {
                ++known_failed;
            }
        }
    }
    std::printf("%s: %d passed, %d failed (%d of them known failures)\n", name.c_str(), passed,
                failed, known_failed);
}

TEST(UrlWpt, UrlTestData) {
    run_data_file("urltestdata.json", kUrlTestDataKnownFailures,
                  [](const json& entry) -> std::optional<std::string> {
                      const std::string input = entry["input"].get<std::string>();
                      if (entry["base"].is_null()) return mismatch(entry, Url::parse(input));
                      Result<Url> base = Url::parse(entry["base"].get<std::string>());
                      if (!base) return mismatch(entry, base);
                      return mismatch(entry, Url::parse(input, &*base));
                  });
}

// Host cases are run as the tests' own scripts run them: through a URL, then through the
// host and hostname setters of an existing URL.
std::optional<std::string> check_host_case(const json& entry) {
    const std::string input = entry["input"].get<std::string>();
    if (input.empty()) return std::nullopt;  // an empty host cannot be written into a URL
    const std::optional<std::string> output =
        entry["output"].is_null() ? std::nullopt
                                  : std::optional<std::string>(entry["output"].get<std::string>());
    const Result<Url> url = Url::parse("https://" + input + "/x");
    if (!output) {
        if (url) return "parsed as " + url->hostname();
    } else if (!url) {
        return "failed: " + url.error().message;
    } else if (url->hostname() != *output) {
        return "hostname is \"" + url->hostname() + "\"";
    }
    for (const UrlParserState state : {UrlParserState::Host, UrlParserState::Hostname}) {
        Url target = *Url::parse("https://x/x");
        (void)target.parse_with_state_override(input, state);
        const bool host_setter = state == UrlParserState::Host;
        const std::string actual = host_setter ? target.host_text() : target.hostname();
        if (actual != output.value_or("x")) {
            return std::string(host_setter ? "host" : "hostname") + " setter gives \"" + actual +
                   "\"";
        }
    }
    return "";
}

TEST(UrlWpt, ToAscii) {
    run_data_file("toascii.json", kToAsciiKnownFailures, check_host_case);
}

TEST(UrlWpt, IdnaTestV2) {
    run_data_file("IdnaTestV2.json", kIdnaTestV2KnownFailures, check_host_case);
}

}  // namespace
}  // namespace common
