// Where a time falls among a clip's frames; shared by every clip format.
#pragma once

#include <cstdint>

namespace KX {

// Frame position of a time: frame = x toward zero (NaN and negatives give
// 0), t = x - frame.
struct FramePos {
    uint32_t frame;
    float t;
};
FramePos framePosAtTime(float time, float sampleFrequency);

// framePosAtTime with an interpolant below 1e-4 counted as 0, so a time on
// a key gives the key's own value back exactly.
FramePos framePosAtTimeSnapped(float time, float sampleFrequency);

// The two frames a channel of numFrames per-frame keys blends between, and
// the interpolant. Last-frame rule: the last frame is read as the one
// before it at interpolant 1, so f1 never passes the keys, and frames past
// the end hold the last key the same way; one key (or none) gives 0, 0, 0.
struct FramePair {
    uint32_t f0;
    uint32_t f1;
    float t;
};
inline FramePair framePairWithLastFrameRule(uint32_t frame, float t, uint32_t numFrames)
{
    if (numFrames <= 1)
        return {0, 0, 0.0f};
    if (frame >= numFrames - 1)
        return {numFrames - 2, numFrames - 1, 1.0f};
    return {frame, frame + 1, t};
}

// Key index and interpolant that a channel of numKeys keys can serve: at or
// past the last key, the last key itself. No keys: left as they are.
// Inline: it runs for every channel a znd clip samples.
inline void holdLastKey(uint32_t numKeys, uint32_t& index, float& t)
{
    if (numKeys > 0 && index >= numKeys - 1) {
        index = numKeys - 1;
        t = 0.0f;
    }
}

} // namespace KX
