/*
 * Formats a printf-style message on the stack, cut to 511 characters, and passes it to the debug
 * log.
 */
#include "game/Report.h"

#include <cstdarg>
#include <cstdio>

#include "sal/DebugLog.h"

namespace qor {

void ReportPlayProblem(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    QOR_LOG(eLibApplication, eLogProgress, "%s", line);
}

} // namespace qor
