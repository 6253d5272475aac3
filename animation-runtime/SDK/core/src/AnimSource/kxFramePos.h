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

} // namespace KX
