#pragma once
// The platform shell's log: the few lines the shell, the platform view and the
// platform queries write for the user (start-up failures, features this
// platform does not offer). A line goes to the log sink when one is set,
// otherwise to the standard error stream, and always to the engine's loggers.
// It lives with the platform queries, the lowest of its writers; the shell
// reaches it through sal/app/ShellLog.h as well.

namespace qor::sal::app {

using TShellLogSink = void (*)(const char* line);

// printf-style; the line is cut at 1023 bytes and needs no newline.
void ShellLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Redirects the lines (null: back to the standard error stream). For tests.
void SetShellLogSink(TShellLogSink sink);

} // namespace qor::sal::app
