#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

// The filter library's log. It runs inside foreign programs, so every line
// goes to "vcam.log" in the user's data folder ("TAVRO STUDIO/Logs/vcam"),
// opened, appended to and closed per line so that every program that loaded
// the library can share the file. The file rotates to vcam_1.log ...
// vcam_9.log once it grows past 10 MiB.

namespace vx {

inline constexpr std::uintmax_t kLogRotateSize = 10485760;

// Appends one line "[time][thread][file:line][function]message" with a
// CR LF line end. Never fails towards the caller.
void WriteLog(std::string_view message, const char *file, unsigned line, const char *function);

// The log folder, resolved and created on first use and then kept for the
// life of the process; empty while it cannot be created (tried again at the
// next line).
std::filesystem::path LogDirectory();

// Moves a "vcam.log" larger than kLogRotateSize to "vcam_1.log", shifting the
// numbered files up by one and dropping the ninth. Errors are ignored.
void RotateLogFiles();

// The time field of a log line: local "MM-DD hh:mm:ss.mmm".
std::string FormatLogTime(std::chrono::system_clock::time_point time);

} // namespace vx

#define VX_LOG(message) ::vx::WriteLog((message), __FILE__, __LINE__, __func__)
