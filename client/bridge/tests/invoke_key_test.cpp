/*
 * Tests that make_invoke_key gives keys of kInvokeKeyLength characters, all from the Z85 alphabet,
 * and that eight calls give eight different keys, and that invoke_keys_equal matches only strings
 * equal in length and in every byte.
 */
#include "bridge/invoke_key.h"

#include <gtest/gtest.h>

#include <set>

namespace bridge {
namespace {

TEST(InvokeKeyTest, IsTwentyZ85CharactersAndNewEachTime) {
    constexpr std::string_view kZ85 =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        auto key = make_invoke_key();
        ASSERT_TRUE(key) << key.error().message;
        EXPECT_EQ(key->size(), kInvokeKeyLength);
        EXPECT_EQ(key->find_first_not_of(kZ85), std::string::npos) << *key;
        // The kZ85 alphabet has no quote or backslash, so this check is kept apart to hold that
        // rule even if the alphabet changes.
        EXPECT_EQ(key->find_first_of("'\"\\"), std::string::npos);
        keys.insert(*key);
    }
    // Eight distinct strings give a set of size 8, so any key produced twice makes the set
    // smaller.
    EXPECT_EQ(keys.size(), 8u);
}

TEST(InvokeKeyTest, KeysCompareInLengthAndEveryByte) {
    const std::string key = "abcdefghijklmnopqrst";
    EXPECT_TRUE(invoke_keys_equal(key, key));
    for (const std::string& other :
         {std::string("abcdefghijklmnopqrsT"), std::string("Abcdefghijklmnopqrst"),
          key.substr(0, 19), key + "u", std::string(), key + '\0'}) {
        EXPECT_FALSE(invoke_keys_equal(key, other)) << other;
    }
    EXPECT_FALSE(invoke_keys_equal("", "a"));
    EXPECT_TRUE(invoke_keys_equal("", ""));
}

}  // namespace
}  // namespace bridge
