// The platform shell's log lines.
#include "sal/platform/ShellLog.h"

#include <cstdarg>
#include <cstdio>

#include "sal/DebugLog.h"

namespace qor::sal::app {

namespace {
// Formats each line once and passes it to the sink, or to stderr when none is set, and then to the
// debug log.
TShellLogSink sSink = nullptr;
} // namespace

void ShellLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut; a null format gives an empty line.
    const int written = std::vsnprintf(line, sizeof(line), format ? format : "", args);
    va_end(args);
    if (written < 0) return;
    if (sSink)
        sSink(line);
    else
        std::fprintf(stderr, "qorhockey: %s\n", line);
    QOR_LOG(eLibSal, eLogSystem, "%s", line);
}

void SetShellLogSink(TShellLogSink sink) { sSink = sink; }

} // namespace qor::sal::app
