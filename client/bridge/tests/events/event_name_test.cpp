#include "bridge/events/event_name.h"

#include <gtest/gtest.h>

namespace bridge {
namespace {

TEST(EventName, AcceptsLettersAndDigitsOfEveryScriptAndFourMarks) {
    const std::pair<std::string_view, bool> cases[] = {
        {"native-process-audio", true},
        {"morvy://resize", true},
        {"A_z:0/9-", true},
        {"", true},
        {"canção-ÁUDIO", true},  // accented letters
        {"进程:音频", true},
        {"٣४", true},  // Arabic-Indic and Devanagari digits
        {"Ⅻ½", true},  // a letter number and a fraction
        {"two words", false},
        {"tab\tname", false},
        {"nbsp\u00A0name", false},
        {"dotted.name", false},
        {"it's", false},
        {"say\"what", false},
        {"back\\slash", false},
        {"semi;colon", false},
        {"emoji\U0001F600", false},
        {"\xC3", false},          // a truncated sequence
        {"bad\xFFname", false},   // a byte that is never UTF-8
        {"\xED\xA0\x80", false},  // an encoded surrogate
        {"\xC1\x81", false},      // an overlong "A"
        {std::string_view("nul\0", 4), false},
    };
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(is_valid_event_name(name), valid) << name;
    }
}

}  // namespace
}  // namespace bridge
