#pragma once
// One block of PCM sound data as a mixer voice plays it. The WAVE reader
// fills it (snd/soft/formats/Wave.h); the mixer only reads it.
#include <cstdint>

namespace qor::snd {

class CMixerData {
public:
    // Sets every field to 0 (the samples are not freed: the owner does that).
    void Reset();

    // Adds up to `frames` frames of this data, from `position` (48.16 fixed
    // point) advancing by `step` (16.16) per frame, into the stereo
    // accumulator `mix` (two ints per frame), scaled by the two gains and
    // clamped to -2^30 .. 2^30 - 1. Interpolates between neighbouring frames
    // only when `interpolation` is set and the call starts on a fraction.
    // Returns the frames rendered: fewer than `frames` when non-looping data
    // ends (position is then the end), 0 when it already was at the end or
    // `step` is 0. Never reads past the samples: the last frame's
    // interpolation partner is the last frame itself, and frames beyond what
    // mByteSize holds are not read. Allocates nothing.
    unsigned int DoSampling(int* mix, unsigned int frames, int leftGain, int rightGain, unsigned long long& position,
                            unsigned int step, bool interpolation) const;

    // Frames that the samples really hold: mFrameCount, cut to mByteSize.
    unsigned int GetPlayableFrames() const;

    unsigned int mBitsPerSample = 0; // 8: unsigned bytes; anything else: signed 16-bit
    unsigned int mSampleRate = 0;
    bool mStereo = false;
    unsigned int mFrameCount = 0;
    unsigned char* mSamples = nullptr; // interleaved PCM, owned by the reader
    unsigned int mByteSize = 0;
    unsigned int mLoop = 0; // 0: no loop; else loop start frame + 1
};

} // namespace qor::snd
