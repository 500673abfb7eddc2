// The web platform tests' URL Pattern cases, read at run time.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/url_pattern.h"

namespace common {
namespace {

using nlohmann::json;

// Cases expected to fail, by index in the data file, with the reason.
const std::map<std::size_t, std::string_view> kKnownFailures = {};

// The data holds lone surrogates as \u escapes; the harness hands them to the API as
// USVStrings, which turns each into U+FFFD. The JSON reader refuses them, so do it first.
std::string replace_lone_surrogates(const std::string& text) {
    auto unit_at = [&](std::size_t i) -> long {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        const std::string digits = text.substr(i + 2, 4);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return -1;
        return std::stol(digits, nullptr, 16);
    };
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            result.append(text, i, 2);
            i += 2;
            continue;
        }
        const long unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long trail = unit_at(i + 6);
            if (trail >= 0xDC00 && trail <= 0xDFFF) {
                result.append(text, i, 12);
                i += 12;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            result += "\\uFFFD";
            i += 6;
            continue;
        }
        result += text[i++];
    }
    return result;
}

UrlPatternInit init_of(const json& object) {
    UrlPatternInit init;
    auto read = [&](const char* key, std::optional<std::string>& field) {
        if (object.contains(key)) field = object[key].get<std::string>();
    };
    read("protocol", init.protocol);
    read("username", init.username);
    read("password", init.password);
    read("hostname", init.hostname);
    read("port", init.port);
    read("pathname", init.pathname);
    read("search", init.search);
    read("hash", init.hash);
    read("baseURL", init.base_url);
    return init;
}

// The constructor's overloads: (input, baseURL?, options?) and (input, options?), where an
// init dictionary takes no base URL.
Result<UrlPattern> compile_case(const json& arguments) {
    if (arguments.empty()) return UrlPattern::compile(UrlPatternInit{});
    const json& input = arguments[0];
    std::optional<std::string> base;
    UrlPatternCase letter_case = UrlPatternCase::Sensitive;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].is_string()) {
            if (i != 1 || input.is_object()) return fail("base URL in the wrong place");
            base = arguments[i].get<std::string>();
        } else if (arguments[i].value("ignoreCase", false)) {
            letter_case = UrlPatternCase::Insensitive;
        }
    }
    if (input.is_string()) return UrlPattern::compile(input.get<std::string>(), base, letter_case);
    return UrlPattern::compile(init_of(input), letter_case);
}

const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

const std::string& pattern_component(const UrlPattern& pattern, std::string_view name) {
    if (name == "protocol") return pattern.protocol();
    if (name == "username") return pattern.username();
    if (name == "password") return pattern.password();
    if (name == "hostname") return pattern.hostname();
    if (name == "port") return pattern.port();
    if (name == "pathname") return pattern.pathname();
    if (name == "search") return pattern.search();
    return pattern.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& result,
                                                  std::string_view name) {
    if (name == "protocol") return result.protocol;
    if (name == "username") return result.username;
    if (name == "password") return result.password;
    if (name == "hostname") return result.hostname;
    if (name == "port") return result.port;
    if (name == "pathname") return result.pathname;
    if (name == "search") return result.search;
    return result.hash;
}

bool in_list(const json& entry, const char* key, std::string_view component) {
    if (!entry.contains(key)) return false;
    for (const auto& item : entry[key]) {
        if (item == component) return true;
    }
    return false;
}

// Checks one case; returns what differed, or "" when it passes.
std::string run_case(const json& entry) {
    auto pattern = compile_case(entry["pattern"]);
    const json expected_obj = entry.value("expected_obj", json());
    if (expected_obj == "error") return pattern ? "compiled, expected an error" : "";
    if (!pattern) return "compile failed: " + pattern.error().message;

    if (expected_obj.is_object()) {
        for (const char* component : kComponents) {
            std::string expected;
            if (expected_obj.contains(component)) {
                expected = expected_obj[component];
            } else if (in_list(entry, "exactly_empty_components", component)) {
                expected = "";
            } else if (entry["pattern"][0].is_object() && entry["pattern"][0].contains(component)) {
                expected = entry["pattern"][0][component];
            } else {
                continue;  // derived from the base URL or "*": not restated here
            }
            if (pattern_component(*pattern, component) != expected) {
                return std::string(component) + " is \"" + pattern_component(*pattern, component) +
                       "\", expected \"" + expected + "\"";
            }
        }
    }

    if (!entry.contains("inputs")) return "";
    const json& inputs = entry["inputs"];
    const json& expected_match = entry["expected_match"];
    std::optional<UrlPatternResult> result;
    if (inputs.empty()) {
        result = pattern->exec(UrlPatternInit{});
    } else if (inputs[0].is_object()) {
        if (inputs.size() > 1) return expected_match == "error" ? "" : "init with a base URL";
        result = pattern->exec(init_of(inputs[0]));
    } else {
        std::optional<std::string> base;
        if (inputs.size() > 1) base = inputs[1].get<std::string>();
        result = pattern->exec(inputs[0].get<std::string>(), base);
    }
    if (expected_match.is_null()) return result ? "matched, expected no match" : "";
    if (!result) return "no match, expected a match";
    for (const char* component : kComponents) {
        json expected;
        if (expected_match.contains(component)) {
            expected = expected_match[component];
        } else {
            expected = {{"input", ""}, {"groups", json::object()}};
            if (!in_list(entry, "exactly_empty_components", component)) {
                expected["groups"]["0"] = "";
            }
        }
        const UrlPatternComponentResult& actual = result_component(*result, component);
        json groups = json::object();
        for (const auto& [name, value] : actual.groups) {
            groups[name] = value ? json(*value) : json();
        }
        const json actual_json = {{"input", actual.input}, {"groups", groups}};
        if (actual_json != expected) {
            return std::string(component) + " gave " + actual_json.dump() + ", expected " +
                   expected.dump();
        }
    }
    return "";
}

TEST(UrlPatternWpt, DataFile) {
    std::ifstream file(URL_TESTDATA_DIR "/urlpatterntestdata.json", std::ios::binary);
    if (!file) GTEST_SKIP() << "no URL Pattern test data at " URL_TESTDATA_DIR;
    std::stringstream text;
    text << file.rdbuf();
    const json cases = json::parse(replace_lone_surrogates(text.str()));

    std::size_t passed = 0;
    std::size_t known = 0;
    std::size_t total = 0;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const json& entry = cases[index];
        if (!entry.is_object()) continue;
        ++total;
        const std::string failure = run_case(entry);
        const bool expected_to_fail = kKnownFailures.count(index) > 0;
        if (failure.empty()) {
            ++passed;
            EXPECT_FALSE(expected_to_fail)
                << "case " << index << " passes now; drop it from the list";
        } else if (expected_to_fail) {
            ++known;
        } else {
            ADD_FAILURE() << "case " << index << " " << entry["pattern"].dump() << ": " << failure;
        }
    }
    std::cout << "URL Pattern web platform tests: " << passed << " of " << total << " pass, "
              << known << " known failures\n";
}

}  // namespace
}  // namespace common
