#include "open_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::optional<std::vector<int>> list_open_descriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return std::nullopt;
    std::vector<int> open;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            open.push_back(std::atoi(entry->d_name));
    }
    ::closedir(folder);
    return open;
}

bool release_descriptors_from(int first, Release release,
                              const std::optional<std::vector<int>>& listed) {
    const unsigned flags = release == Release::OnExec ? CLOSE_RANGE_CLOEXEC : 0;
    if (::close_range(static_cast<unsigned>(first), ~0U, flags) == 0) return true;
    if (!listed) return false;
    // Includes the listing's own descriptor, closed since: EBADF for it does no harm.
    for (const int fd : *listed) {
        if (fd < first) continue;
        if (release == Release::OnExec)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        else
            ::close(fd);
    }
    return true;
}

}  // namespace platform
