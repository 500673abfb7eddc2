#include <pthread.h>

#include <string>

#include "platform/dedicated_thread.h"

namespace platform {

namespace {

struct ThreadStart {
    std::string name;
    const std::function<void()>* body;
};

void* thread_main(void* argument) {
    const auto* start = static_cast<const ThreadStart*>(argument);
    pthread_setname_np(pthread_self(), start->name.c_str());
    (*start->body)();
    return nullptr;
}

}  // namespace

common::Result<void, OsError> run_on_dedicated_thread(std::string_view name, std::size_t stack_size,
                                                      const std::function<void()>& body) {
    constexpr std::size_t kLongestName = 15;  // the kernel's limit, without the terminating 0
    ThreadStart start{std::string(name.substr(0, kLongestName)), &body};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, &thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (error != 0) return common::Failure{os_error_from_code(error)};
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace platform
