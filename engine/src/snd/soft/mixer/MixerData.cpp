// The sampler of the software mixer (see MixerData.h).
#include "snd/soft/mixer/MixerData.h"

#include <cstdint>
#include <cstring>

namespace qor::snd {

namespace {

// Resamples 8-bit or 16-bit data, mono or stereo, and adds it to a buffer of int pairs. DoSampling
// rejects input that cannot advance and picks one instance of Sample for the format. Sample walks
// a position with a 16-bit fraction: a fast run covers frames whose successor lies inside the
// data, and a slower branch handles the last frame. Passing the end either wraps the position into
// the loop or ends the call early. The caller owns the position, which carries over from one call
// to the next.
constexpr long long kClampMax = (1ll << 30) - 1;
constexpr long long kClampMin = -(1ll << 30);

// Takes a 64-bit sum because the addition can exceed an int: a gain of 64770 times 32767 is
// 2122318590 even before the earlier voices' sum is added. The limits leave values that the 16-bit
// export can shift down by 15 without overflow.
inline int Clamp(long long v) { return static_cast<int>(v > kClampMax ? kClampMax : (v < kClampMin ? kClampMin : v)); }

// One sample value of frame `i`, channel `c`, as the sampler reads it: the
// unsigned byte for 8-bit data, the signed word otherwise.
template <bool k8, bool kStereo> inline int Raw(const unsigned char* samples, unsigned int i, unsigned int c)
{
    // Stereo samples are interleaved, left first: frame 3, channel 1 is sample 7.
    const std::size_t index = static_cast<std::size_t>(i) * (kStereo ? 2u : 1u) + c;
    if constexpr (k8) {
        return samples[index];
    } else {
        std::int16_t s;
        // Copied byte by byte because the sample address need not be aligned for a 16-bit read.
        std::memcpy(&s, samples + index * 2, 2);
        return s;
    }
}

// Spreads an unsigned byte evenly around zero: 0 gives -32640 and 255 gives 32640. It runs after
// interpolation, which therefore works on the raw bytes.
template <bool k8> inline int ToSixteen(int s)
{
    if constexpr (k8)
        return s * 256 - 32640;
    else
        return s;
}

// Moves from s0 towards s1 by f/65536: 100 and 200 with f = 32768 give 150.
inline int Lerp(int s0, int s1, unsigned int f)
{
    // 64-bit product: a full-range difference times a 16-bit fraction does not fit 32 bits.
    return s0 + static_cast<int>((static_cast<long long>(f) * (s1 - s0)) >> 16);
}

// Adds one frame at source frame i (fraction f) with partner frame j.
template <bool k8, bool kStereo, bool kInterp>
inline void MixFrame(int* out, const unsigned char* samples, unsigned int i, unsigned int j, unsigned int f,
                     int leftGain, int rightGain)
{
    int l = Raw<k8, kStereo>(samples, i, 0);
    if constexpr (kInterp) l = Lerp(l, Raw<k8, kStereo>(samples, j, 0), f);
    // A mono source feeds both sides with the same sample; only the gains differ.
    int r = l;
    if constexpr (kStereo) {
        r = Raw<k8, kStereo>(samples, i, 1);
        if constexpr (kInterp) r = Lerp(r, Raw<k8, kStereo>(samples, j, 1), f);
    }
    out[0] = Clamp(static_cast<long long>(out[0]) + static_cast<long long>(leftGain) * ToSixteen<k8>(l));
    out[1] = Clamp(static_cast<long long>(out[1]) + static_cast<long long>(rightGain) * ToSixteen<k8>(r));
}

// Needs playable of at least 1, a nonzero step and a position before the end, all checked by
// DoSampling. Otherwise playable - 1 would wrap round or the run length would divide by zero.
template <bool k8, bool kStereo>
unsigned int Sample(const CMixerData& d, unsigned int playable, int* mix, unsigned int frames, int leftGain,
                    int rightGain, unsigned long long& position, unsigned int step, bool interpolating)
{
    const unsigned long long end = static_cast<unsigned long long>(playable) << 16;
    // mLoop is the loop's first frame counted from 1, with 0 for no loop. For 0 this value wraps
    // round, but loops is then false and it goes unused.
    const unsigned int loopStart = d.mLoop - 1;
    const bool loops = d.mLoop != 0 && loopStart < playable;
    // Positions below this have their partner frame inside the data.
    const unsigned long long safe = static_cast<unsigned long long>(playable - 1) << 16;
    const unsigned char* samples = d.mSamples;
    unsigned int n = 0;
    while (n < frames) {
        if (position < safe) {
            // Frames that start before `safe` need no end or partner checks.
            const unsigned long long run = (safe - position + step - 1) / step;
            // run is rounded up so that it counts every start before safe. With 3 frames to go and
            // a step of 1.5 it is 2: starts at 0 and 1.5, then the position is exactly 3 and the
            // other branch takes over.
            const unsigned int count = run < frames - n ? static_cast<unsigned int>(run) : frames - n;
            int* out = mix + 2 * static_cast<std::size_t>(n);
            unsigned long long p = position;
            if (interpolating) {
                for (unsigned int k = 0; k < count; ++k, p += step, out += 2) {
                    const unsigned int i = static_cast<unsigned int>(p >> 16);
                    MixFrame<k8, kStereo, true>(out, samples, i, i + 1, static_cast<unsigned int>(p & 0xFFFF), leftGain,
                                                rightGain);
                }
            } else {
                for (unsigned int k = 0; k < count; ++k, p += step, out += 2) {
                    const unsigned int i = static_cast<unsigned int>(p >> 16);
                    MixFrame<k8, kStereo, false>(out, samples, i, i, 0, leftGain, rightGain);
                }
            }
            position = p;
            n += count;
        } else {
            // The last frame: its partner wraps into the loop, or is itself.
            const unsigned int i = static_cast<unsigned int>(position >> 16);
            unsigned int j = i;
            if (loops) {
                // With 100 playable frames and a loop start of 40, the partner of frame 99 is
                // frame 40, which keeps the seam smooth.
                j = i + 1;
                while (j >= playable) j = j - playable + loopStart;
            }
            int* out = mix + 2 * static_cast<std::size_t>(n);
            if (interpolating)
                MixFrame<k8, kStereo, true>(out, samples, i, j, static_cast<unsigned int>(position & 0xFFFF), leftGain,
                                            rightGain);
            else
                MixFrame<k8, kStereo, false>(out, samples, i, i, 0, leftGain, rightGain);
            position += step;
            ++n;
        }
        if (position >= end) {
            if (!loops) {
                // Set exactly to the end, so later calls return 0 and CMixerChannel::IsDone
                // reports the voice as finished.
                position = end;
                return n;
            }
            const unsigned long long span = end - (static_cast<unsigned long long>(loopStart) << 16);
            // The overshoot is carried into the loop. With end 100 and loop start 40 the span is
            // 60, so 101.5 becomes 41.5; the remainder also covers a step longer than the whole
            // loop, taking 230 to 50.
            position = end - span + (position - end) % span;
        }
    }
    return frames;
}

} // namespace

void CMixerData::Reset() { *this = CMixerData(); }

// The lower of the stated frame count and what the bytes can hold, so reads stay inside mByteSize.
// With 1000 frames stated but 3000 bytes of 16-bit stereo, the answer is 750. A trailing partial
// frame is dropped.
unsigned int CMixerData::GetPlayableFrames() const
{
    const unsigned int frameBytes = (mBitsPerSample == 8 ? 1u : 2u) * (mStereo ? 2u : 1u);
    const unsigned int held = mSamples ? mByteSize / frameBytes : 0u;
    return mFrameCount < held ? mFrameCount : held;
}

unsigned int CMixerData::DoSampling(int* mix, unsigned int frames, int leftGain, int rightGain,
                                    unsigned long long& position, unsigned int step, bool interpolation) const
{
    const unsigned int playable = GetPlayableFrames();
    if (playable == 0 || step == 0 || position >= (static_cast<unsigned long long>(playable) << 16)) return 0;
    const bool interpolating = interpolation && (position & 0xFFFF) != 0;
    // The format is chosen once per call, so the inner loops carry no tests for it.
    const bool is8 = mBitsPerSample == 8;
    if (is8)
        return mStereo ? Sample<true, true>(*this, playable, mix, frames, leftGain, rightGain, position, step,
                                            interpolating)
                       : Sample<true, false>(*this, playable, mix, frames, leftGain, rightGain, position, step,
                                             interpolating);
    return mStereo
               ? Sample<false, true>(*this, playable, mix, frames, leftGain, rightGain, position, step, interpolating)
               : Sample<false, false>(*this, playable, mix, frames, leftGain, rightGain, position, step, interpolating);
}

} // namespace qor::snd
