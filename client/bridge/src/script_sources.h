#pragma once
// The page scripts as written in client/bridge/js/, one per file, embedded at build. Their
// placeholders ({{@name}}) are filled in by fill_in.

#include <string_view>

namespace bridge::script_sources {

extern const std::string_view message_shim;
extern const std::string_view api_root;
extern const std::string_view transport;
extern const std::string_view serializer;
extern const std::string_view metadata;
extern const std::string_view main;
extern const std::string_view freeze_prototype;
extern const std::string_view pattern;
extern const std::string_view ipc;
extern const std::string_view core;
extern const std::string_view event_dispatch;
extern const std::string_view path_group;
extern const std::string_view event_group;
extern const std::string_view remove_listener;
extern const std::string_view window_group;

}  // namespace bridge::script_sources
