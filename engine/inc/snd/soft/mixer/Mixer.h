#pragma once
// The software mixer: up to 32 voices mixed into a 32-bit stereo
// accumulator and exported in the platform output's format.
//
// Process runs on the audio thread with the audio-output lock held; it and
// everything it calls allocate nothing. Init, GetChannel and SetVolume run on
// the main thread (Init before the output is opened, the others inside an
// audio-safe region).
#include "sal/audio/AudioOut.h"
#include "snd/soft/mixer/MixerChannel.h"

namespace qor::snd {

class CMixer {
public:
    static constexpr unsigned int kMaxVoices = 32;
    static constexpr int kMixMax = (1 << 30) - 1;
    static constexpr int kMixMin = -(1 << 30);

    CMixer() = default;
    ~CMixer();
    CMixer(const CMixer&) = delete;
    CMixer& operator=(const CMixer&) = delete;

    // Refuses (false, mixer disabled, nothing else changed) 0 or more than 32
    // voices, a rate outside 6,000..48,000 Hz, or a width other than 8, 16, 32
    // bits. Otherwise replaces voices and accumulator; false when memory runs
    // out (the mixer then stays disabled).
    [[nodiscard]] bool Init(const sal::CAudioOut::TOutputParams& params, unsigned int voices, bool interpolation,
                            unsigned int bufferFrames);
    // The voice at `index`, null when out of range.
    CMixerChannel* GetChannel(unsigned int index);
    void SetVolume(unsigned char master);
    unsigned char GetVolume() const { return mMasterVolume; }

    // Renders `frames` frames of every voice and writes them to `output` in
    // the output format (null output: rendered and discarded). Disabled:
    // writes silence of the requested size.
    void Process(void* output, unsigned int frames);

    bool _setVirtualChannels(unsigned int count);
    bool _reallocateMixingBuffer(unsigned int frames);

    const sal::CAudioOut::TOutputParams& GetOutputParams() const { return mOutputParams; }
    bool IsDisabled() const { return mDisabled; }
    unsigned int GetVoiceCount() const { return mVoiceCount; }

    sal::CAudioOut::TOutputParams mOutputParams{false, 0, 0};
    bool mInterpolation = false;
    bool mDisabled = true;
    unsigned char mMasterVolume = 255;
    CMixerChannel* mVoices = nullptr;
    unsigned int mVoiceCount = 0;
    int* mMixingBuffer = nullptr;
    unsigned int mMixingBufferFrames = 0;

private:
    void RenderBlock(void* output, unsigned int frames);
};

// Converts `frames` frames of the accumulator `mix` into `output` (8-bit
// unsigned, 16- or 32-bit signed; stereo, or mono from the left side) and
// clears them. Null output: only clears.
void _exportBuffer(void* output, unsigned int frames, bool stereo, unsigned int bits, int* mix);

} // namespace qor::snd
