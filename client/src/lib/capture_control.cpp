#include "client/capture_control.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "client/share_sources.h"
#include "common/standard_error.h"

namespace client {

namespace {

constexpr std::string_view kSourceIdPrefix = "window:";

// An entry at the path, file or not: a directory of that name is taken as the program.
bool has_entry(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status);
}

std::optional<std::filesystem::path> locate_helper(const CaptureEnvironment& environment,
                                                   const std::filesystem::path& resources) {
    const std::filesystem::path beside_client = resources / "binaries" / helper_file_name();
    if (has_entry(beside_client)) return beside_client;
    // Only an absolute path: on Windows a path without its drive (the Unix path that a cross
    // build bakes in) names a place on whatever drive is current, where anyone may have put a
    // program of that name.
    const std::filesystem::path& fallback = environment.build_tree_helper;
    if (fallback.is_absolute() && has_entry(fallback)) return fallback;
    return std::nullopt;
}

[[noreturn]] void abort_with(const char* message) {
    common::write_standard_error(std::string(message) + "\n");
    std::abort();
}

}  // namespace

std::filesystem::path helper_file_name() {
    return TESSOVI_HELPER_FILE_NAME;
}

common::Result<bool> start_process_audio(const CaptureEnvironment& environment,
                                         NativeMediaState& state, std::string_view source_id) {
    if (!source_id.starts_with(kSourceIdPrefix)) return false;
    if (!find_share_source(environment.windows, source_id)) return false;

    stop(state);

    const std::optional<std::filesystem::path> resources = environment.resource_directory();
    if (!resources) return common::fail("unknown path");
    const std::optional<std::filesystem::path> helper = locate_helper(environment, *resources);
    if (!helper) return common::fail("Auxiliar de áudio nativo não foi encontrado.");

    auto spawned = platform::spawn_with_output_pipe(*helper, source_id);
    if (!spawned) {
        return common::fail("Não foi possível iniciar áudio do processo: " +
                            spawned.error().describe());
    }
    {
        std::lock_guard guard(state.lock);
        state.child.emplace(std::move(spawned->process));
    }
    try {
        // Detached: the thread ends by itself when the helper's stream ends.
        std::thread(forward_helper_audio, environment.emit, std::move(spawned->output)).detach();
    } catch (const std::system_error&) {
        abort_with("failed to spawn thread");
    }
    return true;
}

void stop_on_window_destroyed(const framework::Window& window,
                              const framework::WindowEvent& event) {
    if (!std::holds_alternative<framework::window_event::Destroyed>(event)) return;
    NativeMediaState* state = window.app.state<NativeMediaState>();
    if (state == nullptr) abort_with("state not managed: NativeMediaState");
    stop(*state);
}

bool stop_process_audio_command(NativeMediaState& state) {
    stop(state);
    return true;
}

}  // namespace client
