#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> read_to_end(platform::PipeReader& reader) {
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> buffer(8192);
    for (;;) {
        auto n = reader.read(buffer);
        EXPECT_TRUE(n) << n.error().describe();
        if (!n || *n == 0) return all;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

TEST(ChildProcess, OutputArrivesWholeAndEndsWithTheStream) {
    for (const int count : {0, 1, 8192, 100000}) {
        auto child =
            platform::spawn_with_output_pipe(STAND_IN_HELPER, "bytes:" + std::to_string(count));
        ASSERT_TRUE(child) << child.error().describe();
        const auto bytes = read_to_end(child->output);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], i % 251) << i;
        child->process.wait();
    }
}

TEST(ChildProcess, TerminateEndsASilentChildAndItsStream) {
    auto child = platform::spawn_with_output_pipe(STAND_IN_HELPER, "silent");
    ASSERT_TRUE(child) << child.error().describe();
    child->process.terminate();
    child->process.wait();
    EXPECT_TRUE(read_to_end(child->output).empty());
    // Terminating and waiting again after the end is harmless.
    child->process.terminate();
    child->process.wait();
}

TEST(ChildProcess, ProgramsThatCannotStartReportTheSystemError) {
    struct Case {
        const char* program;
        const char* what;
    };
    const Case cases[] = {
        {STAND_IN_DIRECTORY, "a directory"},
        {STAND_IN_DIRECTORY "/no-such-program", "a missing file"},
    };
    for (const auto& c : cases) {
        auto child = platform::spawn_with_output_pipe(c.program, "x");
        ASSERT_FALSE(child) << c.what;
        const auto text = child.error().describe();
        EXPECT_NE(child.error().code, 0) << c.what;
        EXPECT_FALSE(child.error().message.empty()) << c.what;
        EXPECT_EQ(text,
                  child.error().message + " (os error " + std::to_string(child.error().code) + ")");
        EXPECT_NE(text.back(), ' ');
    }
}

}  // namespace
