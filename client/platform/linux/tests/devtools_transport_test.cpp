#include "devtools_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

namespace platform::devtools {
namespace {

using namespace std::string_literals;

struct FramingCase {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
};

class MessageFramerTest : public testing::TestWithParam<FramingCase> {};

TEST_P(MessageFramerTest, SplitsAtNulAcrossReads) {
    MessageFramer framer;
    std::vector<std::string> messages;
    for (const auto& read : GetParam().reads) {
        for (auto& message : framer.feed(read)) messages.push_back(message);
    }
    EXPECT_EQ(messages, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, MessageFramerTest,
    testing::Values(FramingCase{"one_whole", {"{\"id\":1}\0"s}, {"{\"id\":1}"}},
                    FramingCase{"two_in_one_read", {"a\0b\0"s}, {"a", "b"}},
                    FramingCase{"cut_in_the_middle", {"{\"id\"", ":1}\0"s}, {"{\"id\":1}"}},
                    FramingCase{"cut_before_the_nul", {"abc", "\0"s}, {"abc"}},
                    FramingCase{"tail_waits_for_its_end", {"a\0b"s}, {"a"}},
                    FramingCase{"empty_message", {"\0"s}, {""}},
                    FramingCase{"byte_by_byte", {"x", "y", "\0"s, "z", "\0"s}, {"xy", "z"}},
                    // Nine backslashes, the last eight read at once: the quote is escaped.
                    FramingCase{"escape_carried_over_a_read",
                                {R"({"postData":"\)", R"(\\\\\\\\"x","b":"kept"})" + "\0"s},
                                {R"({"postData":false,"b":"kept"})"}}),
    [](const auto& test_info) { return test_info.param.name; });

// A string longer than the message may keep, of `filler` repeated.
std::string too_long(std::string_view filler = "A") {
    std::string text(filler);
    while (text.size() <= kLongestKeptMessage) text += text;
    return text;
}

// The texts are made when the case runs: made while the tests are listed, the long ones would
// hold up every listing.
struct LeftOutCase {
    const char* name;
    std::string (*message)();
    std::string (*kept)();
};

class LeftOutStringTest : public testing::TestWithParam<LeftOutCase> {};

// Fed in reads of a prime size, so that escapes and quotes fall on read boundaries, and followed
// by a small message that must come through as sent.
TEST_P(LeftOutStringTest, KeepsTheRestOfTheMessage) {
    constexpr std::size_t kReadSize = 65521;
    MessageFramer framer;
    const std::string stream = GetParam().message() + '\0' + R"({"id":2})" + '\0';
    std::vector<std::string> messages;
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
        for (auto& message : framer.feed(std::string_view(stream).substr(at, kReadSize)))
            messages.push_back(std::move(message));
    }
    // Compared without gtest's print of a failing string, which would be tens of megabytes.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0] == GetParam().kept()) << messages[0].substr(0, 200);
    EXPECT_EQ(messages[1], R"({"id":2})");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LeftOutStringTest,
    testing::Values(
        LeftOutCase{
            "long_value",
            [] { return R"({"id":1,"params":{"bytes":")" + too_long() + R"(","requestId":"r"}})"; },
            [] { return std::string(R"({"id":1,"params":{"bytes":false,"requestId":"r"}})"); }},
        LeftOutCase{"long_value_of_escapes",
                    [] { return R"({"payload":")" + too_long("\\\"") + R"(","name":"n"})"; },
                    [] { return std::string(R"({"payload":false,"name":"n"})"); }},
        // Runs of backslashes longer than a read: only an even run leaves a quote unescaped.
        LeftOutCase{"long_run_of_backslashes",
                    [] { return R"({"payload":")" + too_long("\\\\") + R"(","name":"n"})"; },
                    [] { return std::string(R"({"payload":false,"name":"n"})"); }},
        LeftOutCase{
            "long_key_and_long_string_in_an_array",
            [] {
                return R"({"headers":{")" + too_long() + R"(":"v","k":"w"},"a":["x",")" +
                       too_long() + R"(","y"]})";
            },
            [] { return std::string(R"({"headers":{"":"v","k":"w"},"a":["x",false,"y"]})"); }},
        // Once the message is full, a later long string goes but short ones stay.
        LeftOutCase{"message_already_full",
                    [] {
                        return R"({"a":")" + std::string(kLongestKeptMessage - 100, 'a') +
                               R"(","b":")" + std::string(3 * kShortString, 'b') + R"(","c":")" +
                               std::string(kShortString, 'c') + R"("})";
                    },
                    [] {
                        return R"({"a":")" + std::string(kLongestKeptMessage - 100, 'a') +
                               R"(","b":false,"c":")" + std::string(kShortString, 'c') + R"("})";
                    }},
        // The body's copy as text is never kept, whatever its size; only as a member's value.
        LeftOutCase{
            "unread_member",
            [] {
                return std::string(
                    R"({"request":{"postData":"a\"b","url":"postData","x":["postData","c"]}})");
            },
            [] {
                return std::string(
                    R"({"request":{"postData":false,"url":"postData","x":["postData","c"]}})");
            }},
        LeftOutCase{"backslash_before_the_closing_quote",
                    [] { return std::string(R"({"a":"x\\","postData":"y"})"); },
                    [] { return std::string(R"({"a":"x\\","postData":false})"); }},
        LeftOutCase{"unread_member_not_a_string",
                    [] { return std::string(R"({"postData":{"k":"v"},"x":"postData"})"); },
                    [] { return std::string(R"({"postData":{"k":"v"},"x":"postData"})"); }},
        // A NUL ends even a broken message, so the next one starts clean.
        LeftOutCase{"nul_inside_a_string", [] { return std::string("{\"a\":\"bc"); },
                    [] { return std::string("{\"a\":\"bc"); }},
        LeftOutCase{"nul_after_a_backslash", [] { return std::string("{\"a\":\"b\\"); },
                    [] { return std::string("{\"a\":\"b\\"); }}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(PipeTransportTest, CarriesMessagesBothWaysAndEndsWhenThePeerCloses) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    PipeTransport transport{UniqueFd(sockets[0])};
    UniqueFd peer(sockets[1]);

    ASSERT_TRUE(transport.send("hello"));
    char buffer[16] = {};
    ASSERT_EQ(::recv(peer.get(), buffer, sizeof buffer, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "hello\0"s);

    std::vector<std::string> received;
    std::thread reader(
        [&] { transport.read_until_closed([&](std::string m) { received.push_back(m); }); });
    std::string frames = "one\0tw"s;
    ::send(peer.get(), frames.data(), frames.size(), 0);
    ::send(peer.get(), "o\0", 2, 0);
    peer.reset();
    reader.join();
    EXPECT_EQ(received, (std::vector<std::string>{"one", "two"}));
    // Writing to a dead peer is an error, not a signal.
    EXPECT_FALSE(transport.send("late"));
}

TEST(PipeTransportTest, ShutdownWakesTheReader) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    PipeTransport transport{UniqueFd(sockets[0])};
    UniqueFd peer(sockets[1]);
    std::thread reader([&] { transport.read_until_closed([](std::string) {}); });
    transport.shutdown();
    reader.join();
    EXPECT_FALSE(transport.send("after"));
}

}  // namespace
}  // namespace platform::devtools
