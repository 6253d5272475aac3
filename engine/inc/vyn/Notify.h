#pragma once
// Failed-check notification.
//
// Check idiom: each check site owns a static flag lIgnoreAll. Unless it is
// set, a false condition calls OnNotify(&lIgnoreAll, 0, 1, code, file, line,
// condition text, message, ...) and the site goes on along its own failure
// path (false or null result). The engine never stops or throws on a failed
// check. The installed callback may set the flag to silence that site.

namespace qor::vyn::dbg {

// ignoreAll (the site's lIgnoreAll), a, b, code, source file, line, text of
// the tested condition, formatted message.
using TNotifyCallback = void (*)(bool* ignoreAll, int a, int b, unsigned int code, const char* file, int line,
                                 const char* expression, const char* message);

// Installs `callback` (null allowed: notices are then dropped) and returns the one installed before.
TNotifyCallback SetNotifyCallback(TNotifyCallback callback);

// No callback installed: returns at once. Otherwise formats `format` with the
// remaining arguments into a static 1024-byte buffer (cut to 1023 characters;
// a null format gives "Assertion failed!") and calls the callback with the
// other arguments unchanged and that text.
void OnNotify(bool* ignoreAll, int a, int b, unsigned int code, const char* file, int line, const char* expression,
              const char* format, ...) __attribute__((format(printf, 8, 9)));

} // namespace qor::vyn::dbg

// Statement form of the check idiom, exactly as the engine's sites do it: the
// condition is not evaluated once the site's flag is set. It only reports;
// the site writes its own failure path.
//   QOR_NOTIFY_IF_FAILED(mHolder != 0, 0, "Error vyn must be initialized");
#define QOR_NOTIFY_IF_FAILED(cond, code, ...)                                                                          \
    do {                                                                                                               \
        static bool lIgnoreAll = false;                                                                                \
        if (!lIgnoreAll && !(cond))                                                                                    \
            ::qor::vyn::dbg::OnNotify(&lIgnoreAll, 0, 1, (code), __FILE__, __LINE__, #cond, __VA_ARGS__);              \
    } while (0)

// Expression form for `if (!QOR_CHECK(p != nullptr, "msg %d", n)) return false;`
// (a message argument is required; nullptr gives "Assertion failed!").
// Evaluates the condition exactly once (also when the site is silenced, so the
// failure path still runs), reports through OnNotify with code 0 unless the
// site's flag is set, and yields the condition's truth value.
#define QOR_CHECK(cond, ...) QOR_CHECK_CODE(cond, 0u, __VA_ARGS__)

#define QOR_CHECK_CODE(cond, code, ...)                                                                                \
    ([&]() -> bool {                                                                                                   \
        static bool lIgnoreAll = false;                                                                                \
        const bool lOk = static_cast<bool>(cond);                                                                      \
        if (!lOk && !lIgnoreAll)                                                                                       \
            ::qor::vyn::dbg::OnNotify(&lIgnoreAll, 0, 1, (code), __FILE__, __LINE__, #cond, __VA_ARGS__);              \
        return lOk;                                                                                                    \
    }())
