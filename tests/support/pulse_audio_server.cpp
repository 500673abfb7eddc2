#include "pulse_audio_server.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace test_support {

PulseAudioServer::PulseAudioServer(std::string runtime_folder)
    : runtime_folder_(std::move(runtime_folder)) {
    std::filesystem::permissions(runtime_folder_, std::filesystem::perms::owner_all);
    process_ = std::make_unique<TestProcess>(
        std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                 "--load=module-null-sink sink_name=test_sink",
                                 "--load=module-native-protocol-unix auth-anonymous=1"},
        ProcessOutput{},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_folder_, "HOME=" + runtime_folder_});
    const std::string socket = runtime_folder_ + "/pulse/native";
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    running_ = process_->started() && std::filesystem::exists(socket);
}

}  // namespace test_support
