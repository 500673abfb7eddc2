#include <dirent.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/child_process.h"

namespace {

int open_descriptor_count() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

TEST(ChildProcessPosix, AThousandStartsAndStopsLeaveNoDescriptorOrZombie) {
    const int before = open_descriptor_count();
    for (int i = 0; i < 1000; ++i) {
        auto child = platform::spawn_with_output_pipe(STAND_IN_HELPER, "silent");
        ASSERT_TRUE(child) << child.error().describe();
        child->process.terminate();
        child->process.wait();
    }
    EXPECT_EQ(open_descriptor_count(), before);
    // Every child has been reaped: there is nothing left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
