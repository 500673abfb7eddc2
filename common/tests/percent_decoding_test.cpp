#include "common/percent_decoding.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(PercentDecode, DecodesEscapesAndCopiesEverythingElse) {
    struct Case {
        std::string_view input;
        std::string_view decoded;
    };
    for (const Case& c : {
             Case{"plugin%3Aevent%7Clisten", "plugin:event|listen"},
             Case{"%41%62", "Ab"},
             Case{"%e2%82%AC", "\xE2\x82\xAC"},
             Case{"%00", std::string_view("\0", 1)},
             Case{"%ff", "\xFF"},
             Case{"%", "%"},
             Case{"%4", "%4"},
             Case{"%%41", "%A"},
             Case{"%G1", "%G1"},
             Case{"%1G", "%1G"},
             Case{"a%", "a%"},
             Case{"%2", "%2"},
             Case{"", ""},
             Case{"+ ", "+ "},
         }) {
        EXPECT_EQ(percent_decode(c.input), c.decoded) << c.input;
    }
}

}  // namespace
}  // namespace common
