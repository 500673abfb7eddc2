#pragma once
// What a test asks of the stand-in runtime, through the DLL's own exports: a record of what the
// host asked of the web view, and the page's side (requests, messages, the browser's exit).

#include <windows.h>

extern "C" {
// The record: one entry per call, "script:<text>", "script-confirmed", "navigate:<url>",
// "execute:<text>", "frame-execute:<frame>:<text>", "user-agent:<text>", "zoom-control:<0|1>",
// "filter:<uri>", "filter-by-source:<uri>|<source kinds>", "allow-external-drop:<0|1>", and
// "browser-drag-enter" or "browser-drop" when a drag reaches the browser's own drop target,
// "environment:<data folder>|<additional arguments>", and of requests "content-read" (a read of
// a request's content), "response:<status>" (a response put in place), "complete" (a deferral
// completed).
__declspec(dllexport) int stand_in_record_size();
__declspec(dllexport) const wchar_t* stand_in_record_entry(int index);

// On the window's thread: the page requests `uri`; `headers` holds "Name: value" lines
// separated by "\r\n".
__declspec(dllexport) void stand_in_request(const wchar_t* method, const wchar_t* uri,
                                            const wchar_t* headers, const char* body, int size);
// The same from a source of requests (document, shared or service worker).
__declspec(dllexport) void stand_in_request_from(unsigned source, const wchar_t* method,
                                                 const wchar_t* uri, const wchar_t* headers,
                                                 const char* body, int size);
// Whether web views created from now on have the filter by request source (by default they
// do).
__declspec(dllexport) void stand_in_offer_request_source_kinds(int offered);
// The replies the host completed, oldest first.
__declspec(dllexport) int stand_in_reply_count();
__declspec(dllexport) int stand_in_reply_status(int index);
__declspec(dllexport) const wchar_t* stand_in_reply_headers(int index);
__declspec(dllexport) int stand_in_reply_body(int index, const char** body);

// The stand-in's objects alive of one kind: "request", "content", "args", "deferral", "frame"; and
// the references held to the environment created last.
__declspec(dllexport) int stand_in_live_objects(const char* kind);
__declspec(dllexport) int stand_in_environment_references();

// On the window's thread: a document at `source` posts `text`.
__declspec(dllexport) void stand_in_post_message(const wchar_t* text, const wchar_t* source);
// On the window's thread: the page gains a frame (its index is returned), whose document at
// `source` then posts `text`.
__declspec(dllexport) int stand_in_create_frame();
__declspec(dllexport) void stand_in_post_message_from_frame(int frame, const wchar_t* text,
                                                            const wchar_t* source);
// The frame goes: it reports its end, and itself destroyed from now on.
__declspec(dllexport) void stand_in_destroy_frame(int frame);
// On the window's thread: a navigation starts in the top document, or in the frame's.
__declspec(dllexport) void stand_in_navigate();
__declspec(dllexport) void stand_in_navigate_frame(int frame);
// The child window the browser draws into, of the web view created last.
__declspec(dllexport) HWND stand_in_browser_window();
// On the window's thread: the browser process ends.
__declspec(dllexport) void stand_in_exit_browser();
}
