#pragma once
// A line of net state text shown on screen for a while, for debugging.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "vyn/time/CTask.h"

namespace qor {

// The one state-text object of the process: the latest text and one timer
// shared by every drawing task.
class CPrintText {
public:
    static constexpr std::int32_t kTextSize = 256; // with the terminator
    static constexpr std::int32_t kMinFrames = 25;

    // Takes the text when it has at most kTextSize - 1 characters (a longer
    // or null one leaves the previous text), sets the duration and restarts
    // the timer and the frame count.
    void Show(const char* text, std::int32_t durationMs);
    // A drawing task's body: finished once durationMs have passed and the
    // text was counted on kMinFrames frames; otherwise draws the text at
    // (10, 10) in white when a debug-draw object is registered, counts one
    // frame and goes on.
    vynTask::EState UpdateTask(int, vynTask, dtl::any_ptr&);

    const char* GetText() const { return mText; }
    std::int32_t GetChecks() const { return mChecks; }

private:
    std::int64_t mStart = 0; // clock milliseconds at the last Show
    std::int32_t mDuration = 0;
    std::int32_t mChecks = kMinFrames;
    char mText[kTextSize] = {};
};

// Shows text for at least durationMs and at least 25 frames: every call adds
// one drawing task "PrintText" to the default asynchronous queue (priority
// Normal) over the one state-text object, which shows the latest text; all
// of them end together. Nothing is added without a default task queue.
void vynNetPrintState(const char* text, std::int32_t durationMs);

// The one state-text object.
CPrintText& vynNetPrintText();

} // namespace qor
