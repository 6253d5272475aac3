// The software mixer (see Mixer.h).
#include "snd/soft/mixer/Mixer.h"

#include <cstring>
#include <new>

#include "vyn/mem/memory.h"

namespace qor::snd {

namespace {

// Mixes a set of voices into one block of output. Init checks the format, builds the voices and
// then the mixing buffer, which holds two ints per frame whatever the output format is. Process
// cuts a request into pieces no longer than that buffer; for each piece RenderBlock lets the
// voices add their samples into it, and _exportBuffer converts the sums to the output format. The
// export also zeroes what it has read, so the next piece starts from silence. When Init has
// failed, Process writes silence and leaves the voices where they are.
unsigned int BlockBytes(unsigned int frames, bool stereo, unsigned int bits)
{
    return stereo ? frames * bits / 4u : frames * bits / 8u;
}

// The voices are built by placement new in a raw block, so each destructor runs by hand before the
// block is freed. Both arguments are reset, which lets a second call find nothing to do.
void DestroyVoices(CMixerChannel*& voices, unsigned int& count)
{
    if (voices) {
        for (unsigned int i = 0; i < count; ++i) voices[i].~CMixerChannel();
        vyn::mem::Free(voices);
    }
    voices = nullptr;
    count = 0;
}

} // namespace

CMixer::~CMixer()
{
    DestroyVoices(mVoices, mVoiceCount);
    vyn::mem::Free(mMixingBuffer);
    mMixingBuffer = nullptr;
    mMixingBufferFrames = 0;
}

bool CMixer::Init(const sal::CAudioOut::TOutputParams& params, unsigned int voices, bool interpolation,
                  unsigned int bufferFrames)
{
    const int bits = params.mBitsPerSample;
    // A refused format leaves the stored parameters, voices and buffer as they were; only
    // mDisabled changes.
    if (voices < 1 || voices > kMaxVoices || params.mSampleRate < 6000 || params.mSampleRate > 48000 ||
        (bits != 8 && bits != 16 && bits != 32)) {
        mDisabled = true;
        return false;
    }
    mOutputParams = params;
    mInterpolation = interpolation;
    // The buffer is allocated only if the voices came up. Either failure sets mDisabled, so a
    // half-built mixer never renders.
    const bool ok = _setVirtualChannels(voices) && _reallocateMixingBuffer(bufferFrames);
    mDisabled = !ok;
    return ok;
}

bool CMixer::_setVirtualChannels(unsigned int count)
{
    DestroyVoices(mVoices, mVoiceCount);
    if (count == 0) return false;
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(CMixerChannel)) * count, vyn::mem::kDefaultCategory);
    if (!block) return false;
    mVoices = static_cast<CMixerChannel*>(block);
    for (unsigned int i = 0; i < count; ++i) {
        ::new (&mVoices[i]) CMixerChannel();
        // The voice reads the output rate and the master volume through this pointer; without it
        // its step would come out as 0.
        mVoices[i].mMixer = this;
    }
    mVoiceCount = count;
    return true;
}

bool CMixer::_reallocateMixingBuffer(unsigned int frames)
{
    vyn::mem::Free(mMixingBuffer);
    mMixingBuffer = nullptr;
    mMixingBufferFrames = 0;
    // Two ints per frame must stay within what one allocation can hold.
    if (frames == 0 || frames > (1u << 24)) return false;
    // At the largest accepted size, 2^24 frames, this is 134217728 bytes, which still fits an
    // unsigned int.
    const unsigned int bytes = frames * 2u * static_cast<unsigned int>(sizeof(int));
    mMixingBuffer = static_cast<int*>(vyn::mem::Alloc(bytes, vyn::mem::kDefaultCategory));
    if (!mMixingBuffer) return false;
    // Voices add to what the buffer holds, so it has to be zero before the first block.
    std::memset(mMixingBuffer, 0, bytes);
    mMixingBufferFrames = frames;
    return true;
}

CMixerChannel* CMixer::GetChannel(unsigned int index) { return index < mVoiceCount ? &mVoices[index] : nullptr; }

void CMixer::SetVolume(unsigned char master)
{
    mMasterVolume = master;
    // Each voice keeps gains with the master volume already multiplied in, so they have to be
    // worked out again here.
    for (unsigned int i = 0; i < mVoiceCount; ++i) mVoices[i]._updateParams();
}

void CMixer::RenderBlock(void* output, unsigned int frames)
{
    // frames must not exceed mMixingBufferFrames; Process sees to that.
    for (unsigned int i = 0; i < mVoiceCount; ++i) mVoices[i]._renderAudio(mMixingBuffer, frames, mInterpolation);
    _exportBuffer(output, frames, mOutputParams.mStereo, static_cast<unsigned int>(mOutputParams.mBitsPerSample),
                  mMixingBuffer);
}

void CMixer::Process(void* output, unsigned int frames)
{
    const bool stereo = mOutputParams.mStereo;
    const unsigned int bits = static_cast<unsigned int>(mOutputParams.mBitsPerSample);
    if (mDisabled || !mMixingBuffer || mMixingBufferFrames == 0) {
        // Before a successful Init the format is unknown; 16-bit stereo is
        // what an output opened without one would use.
        if (output) std::memset(output, 0, bits ? BlockBytes(frames, stereo, bits) : frames * 4u);
        return;
    }
    unsigned char* out = static_cast<unsigned char*>(output);
    // With a buffer of 1024 frames, a request for 2500 renders 1024 twice here and leaves 452 for
    // the call after the loop.
    while (frames > mMixingBufferFrames) {
        RenderBlock(out, mMixingBufferFrames);
        // A null output stays null, so the voices still move on in time while nothing is written.
        if (out) out += BlockBytes(mMixingBufferFrames, stereo, bits);
        frames -= mMixingBufferFrames;
    }
    RenderBlock(out, frames);
}

void _exportBuffer(void* output, unsigned int frames, bool stereo, unsigned int bits, int* mix)
{
    // Even with nowhere to write, the sums must be cleared or they would be added to the next
    // block.
    if (!output) {
        std::memset(mix, 0, static_cast<std::size_t>(frames) * 2 * sizeof(int));
        return;
    }
    if (bits == 8) {
        unsigned char* out = static_cast<unsigned char*>(output);
        for (unsigned int n = 0; n < frames; ++n, mix += 2) {
            // The sampler clamps sums to 30 bits and a sign, so the shift by 23 gives -128 to 127.
            // Taking 128 away and keeping the low byte makes this unsigned: 0 becomes 128, -128
            // becomes 0 and 127 becomes 255.
            if (stereo) {
                *out++ = static_cast<unsigned char>((mix[0] >> 23) - 128);
                *out++ = static_cast<unsigned char>((mix[1] >> 23) - 128);
            } else {
                *out++ = static_cast<unsigned char>((static_cast<unsigned int>(mix[0]) >> 24) * 2u - 128u);
            }
            mix[0] = 0;
            mix[1] = 0;
        }
    } else if (bits == 16) {
        unsigned char* out = static_cast<unsigned char*>(output);
        for (unsigned int n = 0; n < frames; ++n, mix += 2) {
            if (stereo) {
                // The same range shifted by 15 fills a short exactly: 2^30 - 1 gives 32767 and
                // -2^30 gives -32768.
                const short v[2] = {static_cast<short>(mix[0] >> 15), static_cast<short>(mix[1] >> 15)};
                std::memcpy(out, v, 4);
                out += 4;
            } else {
                // Mono takes the upper 16 bits and doubles them, so results are even: 2^30 - 1
                // gives 32766.
                const short v = static_cast<short>(((static_cast<unsigned int>(mix[0]) >> 16) << 1) & 0xFFFFu);
                std::memcpy(out, &v, 2);
                out += 2;
            }
            mix[0] = 0;
            mix[1] = 0;
        }
    } else {
        unsigned char* out = static_cast<unsigned char*>(output);
        for (unsigned int n = 0; n < frames; ++n, mix += 2) {
            if (stereo) {
                std::memcpy(out, mix, 8);
                out += 8;
            } else {
                // The shift is done on an unsigned value to avoid shifting a negative int. Clamped
                // sums still fit after doubling: 0x3FFFFFFF becomes 0x7FFFFFFE.
                const int v = static_cast<int>(static_cast<unsigned int>(mix[0]) << 1);
                std::memcpy(out, &v, 4);
                out += 4;
            }
            mix[0] = 0;
            mix[1] = 0;
        }
    }
}

} // namespace qor::snd
