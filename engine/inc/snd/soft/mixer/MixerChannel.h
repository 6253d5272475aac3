#pragma once
// One voice of the software mixer: plays one CMixerData at a volume, pan and
// pitch, and calls its owner back after each render pass so that the owner
// can give it new data in the same buffer.
//
// Voices are changed on the main thread only inside an audio-safe region;
// the mixer renders them on the audio thread under the same lock.
#include "dtl/delegate.h"

namespace qor::snd {

class CMixer;
class CMixerData;

class CMixerChannel {
public:
    using TOnUpdate = dtl::delegate<bool()>;

    CMixerChannel() = default;
    ~CMixerChannel();
    CMixerChannel(const CMixerChannel&) = delete;
    CMixerChannel& operator=(const CMixerChannel&) = delete;

    // Starts `data` (null or empty data: the voice stays silent). volume 0..1,
    // pan -1 (left) .. +1 (right), pitch a speed factor; startOffset seconds
    // into the data (beyond its end, or not positive: from the start).
    void Play(const CMixerData* data, float volume, float startOffset, float pan, float pitch);
    // New volume, pan and pitch; the position stays.
    void SetParams(float volume, float pan, float pitch);
    // Silent again: no data, position and step 0; keeps the delegate and mixer.
    void Stop();
    void _reset() { Stop(); }
    void SetOnUpdate(TOnUpdate onUpdate) { mOnUpdate = onUpdate; }
    void SetPaused(bool paused) { mPaused = paused; }
    bool IsPaused() const { return mPaused; }

    // Milliseconds of source left / played; 0 for a silent voice.
    unsigned int GetTimeLeft() const;
    unsigned int GetCurrentTime() const;
    // True when the voice has nothing left to render: no data, a step of 0,
    // or its position at the end of the data. (GetTimeLeft rounds down to
    // whole milliseconds, so it reads 0 while up to a millisecond remains.)
    bool IsDone() const;
    // Whether `data` at `pitch` would advance on this voice's mixer (it has
    // frames and a step that is not 0). A sound that cannot advance ends at
    // once, so it must never be restarted in a loop.
    bool CanAdvance(const CMixerData* data, float pitch) const;

    // Renders up to `frames` frames into `mix`, calling the on-update
    // delegate after each pass; returns the frames rendered. A delegate that
    // keeps returning true without the voice making progress ends the call
    // after a few passes instead of spinning.
    unsigned int _renderAudio(int* mix, unsigned int frames, bool interpolation);
    // Step and gains from data, volume, pan, pitch and the master volume.
    void _updateParams();
    // floor(rate * 65536 / output rate), the 16.16 step (saturated).
    unsigned int _scaleToOutputFrequency(unsigned int rate) const;

    const CMixerData* mData = nullptr;
    unsigned int mVolume = 0; // 0..255
    unsigned int mPan = 0;    // 1 full left, 128 centre, 255 full right
    float mPitch = 1.0f;
    CMixer* mMixer = nullptr;
    unsigned long long mPosition = 0; // 48.16
    unsigned int mStep = 0;           // 16.16; 0: not playing
    unsigned int mLeftGain = 0;
    unsigned int mRightGain = 0;
    bool mPaused = false;
    TOnUpdate mOnUpdate;
};

// Float to unsigned as the mixer converts: truncated toward zero; negative
// values and NaN give 0, values too large give the largest unsigned.
unsigned int ToUnsignedSat(double value);

} // namespace qor::snd
