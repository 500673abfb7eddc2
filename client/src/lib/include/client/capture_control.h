#pragma once
// Starting and stopping captures: one `Sonquill` at a time, held in the NativeMediaState.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "client/capture_stream_forwarding.h"
#include "client/native_media_state.h"
#include "common/result.h"
#include "platform/window_list.h"

namespace client {

// What a start needs besides the state: the desktop's windows, where to look for the helper,
// and how the new reader thread emits.
struct CaptureEnvironment {
    platform::WindowList& windows;
    // The directory of the running executable; nothing when it cannot be determined.
    std::function<std::optional<std::filesystem::path>()> resource_directory;
    // Where the build tree puts the helper; tried when "binaries" has none.
    std::filesystem::path build_tree_helper;
    EmitCaptureEvent emit;
};

// The helper's file name on this platform ("Sonquill.exe" on Windows).
std::filesystem::path helper_file_name();

// The body of "start_process_audio": false for an id that names no listed window (a running
// capture goes on), true once the new capture runs, or a failure text (the previous capture
// is stopped by then).
common::Result<bool> start_process_audio(const CaptureEnvironment& environment,
                                         NativeMediaState& state, std::string_view source_id);

// The body of "stop_process_audio_command": always true.
bool stop_process_audio_command(NativeMediaState& state);

}  // namespace client
