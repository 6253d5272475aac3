#pragma once
// Millisecond timer on the engine clock, through which task queues measure
// their time budget. The task-queue manager owns the one instance in use.
//
// Running: the value holds the start time and the elapsed time is the
// current clock minus it. Paused: the value is the elapsed time itself.

#include "vyn/time/clock.h"

namespace qor::vyn::time {

template <class T> class CTemplateTimer {
public:
    // Starts the timer at the current clock reading.
    void Start()
    {
        mValue = Now();
        mPaused = false;
    }

    // Freezes the elapsed time at its present value.
    void Pause()
    {
        if (mPaused) return;
        mValue = GetElapsed();
        mPaused = true;
    }

    bool IsPaused() const { return mPaused; }

    // Milliseconds since Start (the frozen value while paused). The clock is
    // read as an unsigned 32-bit count, so the difference stays right across
    // a wrap of the millisecond clock.
    T GetElapsed() const
    {
        if (mPaused) return mValue;
        return static_cast<T>(static_cast<unsigned int>(Now()) - static_cast<unsigned int>(mValue));
    }

private:
    static T Now() { return static_cast<T>(static_cast<unsigned int>(GetCurrentMili())); }

    T mValue = T();
    bool mPaused = false;
};

} // namespace qor::vyn::time
