#pragma once
// The platform's default failed-check callback.

namespace qor::sal::dbg {

// Arguments as qor::vyn::dbg::TNotifyCallback. Logs the notice as an error
// entry (the code as its category, the check's file and line) and leaves the
// ignore flag as it is. It is the initial value of the installed notify
// callback.
void sDefaultNotifyCallback(bool* ignoreAll, int a, int b, unsigned int code, const char* file, int line,
                            const char* expression, const char* message);

} // namespace qor::sal::dbg
