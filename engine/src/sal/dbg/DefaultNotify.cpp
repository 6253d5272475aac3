// Default notify callback: a failed check becomes an error entry of the log,
// at the place of the check.
#include "sal/dbg/DefaultNotify.h"

#include "sal/DebugLog.h"

namespace qor::sal::dbg {

void sDefaultNotifyCallback(bool*, int, int, unsigned int code, const char* file, int line, const char* expression,
                            const char* message)
{
    vyn::dbg::DoLog(file, line, code, vyn::dbg::eLogError, "%s (failed check: %s)", message ? message : "",
                    expression ? expression : "");
}

} // namespace qor::sal::dbg
