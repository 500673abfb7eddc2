#include "post_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform::chromium {
namespace {

using nlohmann::json;

// What the reader of `request`'s body gives at `limit`: "bytes:<body>", "too large" or
// "failed: <why>".
std::string read(const json& request, std::size_t limit) {
    std::optional<std::string> outcome;
    post_data_reader(request)(limit, [&](common::Result<IpcBody> body) {
        outcome = !body             ? "failed: " + body.error().message
                  : body->too_large ? "too large"
                                    : "bytes:" + body->bytes;
    });
    EXPECT_TRUE(outcome) << "the reader did not answer at once";
    return outcome.value_or("");
}

TEST(PostDataTest, ReadsThePartsWithinTheLimitAndRefusesALongerBody) {
    // "hello world" in parts, and beside it the text that Chromium also writes (as the pipe
    // reader leaves it).
    const json request = {
        {"postData", false},
        {"postDataEntries",
         {{{"bytes", "aGVsbG8="}}, {{"bytes", "IHdvcg=="}}, {{"bytes", "bGQ="}}}}};
    EXPECT_EQ(read(request, 11), "bytes:hello world");
    EXPECT_EQ(read(request, 1 << 20), "bytes:hello world");
    EXPECT_EQ(read(request, 10), "too large");

    const json binary = {{"postDataEntries", {{{"bytes", "AP8A"}}}}};
    EXPECT_EQ(read(binary, 3), std::string("bytes:\0\xff\0", 9));
    EXPECT_EQ(read(binary, 2), "too large");

    // The text alone cannot be read: the pipe reader passes it over.
    EXPECT_EQ(read({{"hasPostData", true}, {"postData", false}}, 100),
              "failed: Chromium gave the request body as text only");
    EXPECT_EQ(read(json::object(), 0), "bytes:");
    // A part that the pipe reader left out was longer than any limit.
    const json left_out = {{"postDataEntries", {{{"bytes", "AP8A"}}, {{"bytes", false}}}}};
    EXPECT_EQ(read(left_out, std::size_t{1} << 30), "too large");
    EXPECT_EQ(read({{"postDataEntries", {{{"bytes", "not base64!"}}, 7}}}, 100), "bytes:");
}

}  // namespace
}  // namespace platform::chromium
