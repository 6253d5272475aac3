// A voice of the software mixer (see MixerChannel.h).
#include "snd/soft/mixer/MixerChannel.h"

#include <cmath>

#include "snd/soft/mixer/Mixer.h"
#include "snd/soft/mixer/MixerData.h"

namespace qor::snd {

namespace {

// Passes in a row that render nothing before a render call gives up on a
// voice: enough for a delegate to hand over new data, never endless.
constexpr int kMaxIdlePasses = 3;

// Maps 0.0 to 1.0 onto 0 to 255, dropping the fraction: 0.5 gives 127. Negative volumes give 0 and
// those above 1.0 give 255.
unsigned int VolumeByte(float volume)
{
    const unsigned int v = ToUnsignedSat(static_cast<double>(volume) * 255.0);
    return v > 255 ? 255 : v;
}

// Maps -1.0, 0.0 and 1.0 to 1, 128 and 255; values further out are held within 0 to 255.
unsigned int PanByte(float pan)
{
    const unsigned int p = ToUnsignedSat(static_cast<double>(pan) * 127.0 + 128.0);
    return p > 255 ? 255 : p;
}

} // namespace

unsigned int ToUnsignedSat(double value)
{
    // Written as a negated test so that NaN also gives 0. Converting a double that is out of range
    // to unsigned would be undefined, hence both limits.
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<unsigned int>(value);
}

CMixerChannel::~CMixerChannel()
{
    Stop();
    mOnUpdate = TOnUpdate();
    mMixer = nullptr;
}

void CMixerChannel::Play(const CMixerData* data, float volume, float startOffset, float pan, float pitch)
{
    // The old sound is dropped before the new one is checked, so a refused Play leaves the voice
    // without data. mPaused is not touched: a paused voice stays paused.
    mPosition = 0;
    mStep = 0;
    mData = nullptr;
    if (!data || data->mByteSize == 0) return;
    const double start = static_cast<double>(data->mSampleRate) * static_cast<double>(startOffset);
    const unsigned int frame = startOffset > 0.0f ? ToUnsignedSat(start) : 0u;
    // Positions are source frames with a 16-bit fraction. At 48000 Hz an offset of 0.5 seconds
    // gives frame 24000; an offset at or past the end starts from frame 0.
    if (frame < data->mFrameCount) mPosition = static_cast<unsigned long long>(frame) << 16;
    mData = data;
    mPitch = pitch;
    mVolume = VolumeByte(volume);
    mPan = PanByte(pan);
    _updateParams();
}

void CMixerChannel::SetParams(float volume, float pan, float pitch)
{
    mPitch = pitch;
    mVolume = VolumeByte(volume);
    mPan = PanByte(pan);
    if (mData) _updateParams();
}

void CMixerChannel::Stop()
{
    mData = nullptr;
    mPosition = 0;
    mStep = 0;
    mLeftGain = 0;
    mRightGain = 0;
    mVolume = 0;
    mPan = 0;
    mPitch = 1.0f;
    mPaused = false;
}

// Returns how far the source moves per output frame, in 1/65536 of a frame: 22050 Hz into a 44100
// Hz output gives 32768, half a frame. The result is 0, meaning the voice cannot advance, without
// a mixer or an output rate.
unsigned int CMixerChannel::_scaleToOutputFrequency(unsigned int rate) const
{
    const int outRate = mMixer ? mMixer->mOutputParams.mSampleRate : 0;
    if (outRate <= 0) return 0;
    const unsigned long long step = (static_cast<unsigned long long>(rate) << 16) / static_cast<unsigned int>(outRate);
    return step > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(step);
}

void CMixerChannel::_updateParams()
{
    if (!mData) return;
    mStep = _scaleToOutputFrequency(ToUnsignedSat(static_cast<double>(mData->mSampleRate) * mPitch));
    const unsigned int master = mMixer ? mMixer->mMasterVolume : 255u;
    // Pan splits the volume between the sides. With volume 255, pan 128 and master 255 the gains
    // are 32258 and 32512. The largest product, 255 cubed, fits 32 bits, and a gain stays at or
    // below 64770.
    mLeftGain = (mVolume * (255u - mPan) * master) >> 8;
    mRightGain = (mVolume * mPan * master) >> 8;
}

bool CMixerChannel::IsDone() const
{
    // A step of 0 counts as done, since such a voice would never reach its end.
    if (!mData || mStep == 0) return true;
    return (mPosition >> 16) >= mData->GetPlayableFrames();
}

// Tells whether this voice could move through the data at the given pitch, using the same rate and
// step calculation as _updateParams, without changing the voice.
bool CMixerChannel::CanAdvance(const CMixerData* data, float pitch) const
{
    if (!data || data->mByteSize == 0 || data->GetPlayableFrames() == 0) return false;
    return _scaleToOutputFrequency(ToUnsignedSat(static_cast<double>(data->mSampleRate) * pitch)) != 0;
}

unsigned int CMixerChannel::GetTimeLeft() const
{
    if (mStep == 0 || !mData) return 0;
    const unsigned long long at = mPosition >> 16;
    const double left = at < mData->mFrameCount ? static_cast<double>(mData->mFrameCount - at) : 0.0;
    // Milliseconds at the pitched rate: 44100 frames left of 44100 Hz data at pitch 2 give 500.
    return ToUnsignedSat(std::trunc(left * 1000.0 / (static_cast<double>(mData->mSampleRate) * mPitch)));
}

unsigned int CMixerChannel::GetCurrentTime() const
{
    if (mStep == 0 || !mData) return 0;
    const double at = static_cast<double>(mPosition >> 16);
    return ToUnsignedSat(std::trunc(at * 1000.0 / (static_cast<double>(mData->mSampleRate) * mPitch)));
}

// Adds up to frames frames into mix and returns how many were rendered. When data ends early, the
// update delegate can supply more within the same block: if 200 of 512 frames were rendered, the
// next pass starts at frame 200 and asks for 312.
unsigned int CMixerChannel::_renderAudio(int* mix, unsigned int frames, bool interpolation)
{
    unsigned int n = 0;
    int idle = 0;
    // mPaused is tested on every pass because the delegate may change it.
    while (!mPaused && n < frames) {
        unsigned int got = 0;
        if (mData && mStep != 0)
            got =
                mData->DoSampling(mix + 2 * static_cast<unsigned long long>(n), frames - n, static_cast<int>(mLeftGain),
                                  static_cast<int>(mRightGain), mPosition, mStep, interpolation);
        n += got;
        if (mOnUpdate.empty()) return n;
        // The delegate runs after each pass, also after one that filled the block; returning false
        // ends the rendering for this call.
        if (!mOnUpdate()) return n;
        if (n >= frames) return n;
        // A voice that renders nothing pass after pass (data that cannot
        // advance) would hold the audio thread here for good.
        idle = got == 0 ? idle + 1 : 0;
        if (idle >= kMaxIdlePasses) return n;
    }
    return n;
}

} // namespace qor::snd
