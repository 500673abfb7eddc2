#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cstddef>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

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

// The child gets its three standard streams and nothing else of the parent's, not even a
// descriptor that is not close-on-exec.
TEST(ChildProcessPosix, TheChildInheritsOnlyItsStandardStreams) {
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
    struct Case {
        int descriptor;
        const char* expected;
    };
    for (const Case& c : {Case{inheritable, "closed"}, Case{0, "open"}, Case{2, "open"}}) {
        auto child = platform::spawn_with_output_pipe(STAND_IN_HELPER,
                                                      "is-open:" + std::to_string(c.descriptor));
        ASSERT_TRUE(child) << child.error().describe();
        std::vector<std::uint8_t> buffer(64);
        std::string answer;
        for (auto n = child->output.read(buffer); n && *n > 0; n = child->output.read(buffer))
            answer.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
        child->process.wait();
        EXPECT_EQ(answer, c.expected) << c.descriptor;
    }
    ::close(inheritable);
}

// Refuses close_range, as a kernel before 5.11 or a container's filter does, and kills any
// process that touches a descriptor from `first_unused` on.
void refuse_close_range_and_unused_descriptors(unsigned first_unused) {
    const sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, first_unused, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)),
                            const_cast<sock_filter*>(program)};
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter);
}

// Without close_range the child goes through the descriptors that are open, not through every
// number below the descriptor limit, which a container may set near 10^9.
TEST(ChildProcessPosix, WithoutCloseRangeTheChildVisitsOnlyOpenDescriptors) {
    EXPECT_EXIT(
        {
            constexpr unsigned kFirstUnused = 1000;
            rlimit descriptors{};
            ::getrlimit(RLIMIT_NOFILE, &descriptors);
            descriptors.rlim_cur = descriptors.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &descriptors);
            if (descriptors.rlim_cur <= kFirstUnused) std::_Exit(0);  // nothing to tell apart
            const int inheritable = ::open("/dev/null", O_RDONLY);
            refuse_close_range_and_unused_descriptors(kFirstUnused);
            auto child = platform::spawn_with_output_pipe(STAND_IN_HELPER,
                                                          "is-open:" + std::to_string(inheritable));
            if (!child) std::_Exit(2);
            std::vector<std::uint8_t> buffer(64);
            std::string answer;
            for (auto n = child->output.read(buffer); n && *n > 0; n = child->output.read(buffer))
                answer.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
            std::_Exit(answer == "closed" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
