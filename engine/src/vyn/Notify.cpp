// Failed-check notification.
#include "vyn/Notify.h"

#include "sal/dbg/DefaultNotify.h"
#include "sal/libc/stringOps.h"

#include <cstdarg>

namespace qor::vyn::dbg {

namespace {
// Formats the text of a failed check into one static buffer and passes it to the installed
// callback, so a callback that keeps the pointer will see a later message's text.
TNotifyCallback sNotify = &::qor::sal::dbg::sDefaultNotifyCallback;
char lMessage[1024];
} // namespace

TNotifyCallback SetNotifyCallback(TNotifyCallback callback)
{
    TNotifyCallback previous = sNotify;
    sNotify = callback;
    return previous;
}

void OnNotify(bool* ignoreAll, int a, int b, unsigned int code, const char* file, int line, const char* expression,
              const char* format, ...)
{
    // A null callback switches notification off, and the message buffer keeps its old text.
    if (!sNotify) return;
    if (format) {
        va_list args;
        va_start(args, format);
        ::qor::sal::VSPrintf(lMessage, sizeof(lMessage), format, args);
        va_end(args);
    } else {
        ::qor::sal::SPrintf(lMessage, sizeof(lMessage), "%s", "Assertion failed!");
    }
    sNotify(ignoreAll, a, b, code, file, line, expression, lMessage);
}

} // namespace qor::vyn::dbg
