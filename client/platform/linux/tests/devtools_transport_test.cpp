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
                    FramingCase{"byte_by_byte", {"x", "y", "\0"s, "z", "\0"s}, {"xy", "z"}}),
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
