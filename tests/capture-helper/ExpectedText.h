#pragma once
// The bytes that one line written through Sonquill's wide error stream arrives as.

#include <string>

extern const std::string kLineEnd;

// text followed by the line end, in the stream's byte encoding.
std::string StandardErrorText(const std::wstring& text);
