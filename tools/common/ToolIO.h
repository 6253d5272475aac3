#pragma once
// What the data tools share: messages in one form, whole-file reads, file
// writes that never leave a half-written file behind, and the engine set-up
// a tool needs before it touches resources or packages.
//
// Messages go to standard error as "<tool>: <file>:<line>: error: <text>" or
// "<tool>: error: <text>" when no place is known; a tool answers exit code 1
// for a failure and 2 for a command line it does not understand.

#include <cstdarg>
#include <string>
#include <vector>

namespace qor::tools {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Names the tool in every message; call first.
void SetToolName(const char* name);
const char* ToolName();

// "<tool>: error: ..." on standard error.
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<tool>: warning: ..." on standard error.
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<tool>: error: ... (try '<tool> --help')" and kExitUsage.
int UsageError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Starts the string manager and routes the engine's failed-check notices to
// standard error as warnings. False when the engine cannot start.
bool StartEngine();

// Reads the whole file. False, with a message naming the file, when it
// cannot be opened or read, when it is not a regular file, or when it is
// larger than `maxSize` bytes.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out,
                   std::size_t maxSize = std::size_t(1) << 30);

// Writes `size` bytes to `path` by way of a temporary file beside it, which
// is renamed over `path` only once everything was written and flushed; the
// old file stays as it was on any failure. "-" writes to standard output.
// False with a message naming the file.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size);

// True for a name that stays inside the folder it is taken relative to:
// not empty, not absolute ('/' or '\' first, or a drive "c:"), and with no
// component that is "." or "..". Both separators count.
bool IsSafeRelativeName(const std::string& name);

// Makes a folder and its missing parents. False with a message.
bool MakeFolders(const std::string& path);

// Joins folder and name with one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace qor::tools
