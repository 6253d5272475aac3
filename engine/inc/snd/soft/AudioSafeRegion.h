#pragma once
// Holds the audio output's lock for a scope, so that the main thread can
// change what the audio thread reads. Never opened on the audio thread
// (which already holds the lock) and never nested: the lock is not recursive.
#include "sal/audio/AudioOut.h"

namespace qor::snd {

struct TAudioSafeRegion {
    explicit TAudioSafeRegion(sal::CAudioOut* output) : mOutput(output)
    {
        if (mOutput) mOutput->Lock();
    }
    ~TAudioSafeRegion()
    {
        if (mOutput) mOutput->Unlock();
    }
    TAudioSafeRegion(const TAudioSafeRegion&) = delete;
    TAudioSafeRegion& operator=(const TAudioSafeRegion&) = delete;

    sal::CAudioOut* mOutput;
};

} // namespace qor::snd
