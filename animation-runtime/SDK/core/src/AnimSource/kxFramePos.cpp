#include "kxFramePos.h"

#include "QVFastMath.h"

namespace KX {

FramePos framePosAtTime(float time, float sampleFrequency)
{
    const float x = time * sampleFrequency;
    const uint32_t frame = QVP::truncToUnsigned(x);
    float t = x - float(frame);
    // Past the unsigned range, or NaN: no meaningful fraction.
    if (!(t >= 0.0f && t < 1.0f))
        t = 0.0f;
    return {frame, t};
}

} // namespace KX
