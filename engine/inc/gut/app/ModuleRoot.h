#pragma once
// A library that starts and ends with the application but sits above it
// (the game utilities register their inspection bindings this way). The
// program that links such a library hands its root to the application it
// makes, so the application never links upward to find it.

namespace qor {

struct TModuleRoot {
    // Called right after the application base starts; false is logged and
    // the application goes on (the bindings are for tools, not for play).
    bool (*mInit)() = nullptr;
    // Called when the application goes, only after an mInit that succeeded.
    void (*mEnd)() = nullptr;
};

} // namespace qor
