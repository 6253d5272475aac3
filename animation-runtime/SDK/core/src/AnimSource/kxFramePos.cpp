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

FramePos framePosAtTimeSnapped(float time, float sampleFrequency)
{
    FramePos fp = framePosAtTime(time, sampleFrequency);
    if (fp.t < 0.0001f)
        fp.t = 0.0f;
    return fp;
}

} // namespace KX
