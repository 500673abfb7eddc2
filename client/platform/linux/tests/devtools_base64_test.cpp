#include "devtools_base64.h"

#include <gtest/gtest.h>

namespace platform::devtools {
namespace {

using namespace std::string_literals;

TEST(DevToolsBase64Test, DecodesWhatItEncodes) {
    for (std::string bytes : {""s, "f"s, "fo"s, "foo"s, "foob"s, "\0\xff\x80 x"s}) {
        EXPECT_EQ(decode_base64(encode_base64(bytes)), bytes) << bytes;
    }
    EXPECT_EQ(decode_base64("Zm9vYmFy"), "foobar");
}

TEST(DevToolsBase64Test, RefusesWhatIsNotBase64) {
    for (const char* text : {"Zm9", "Zm9v!A==", "Zg=\n"}) {
        EXPECT_EQ(decode_base64(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace platform::devtools
