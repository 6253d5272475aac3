#pragma once
// The system layer's audio output: it offers an output format, opens the
// platform's output stream with a render delegate, starts and stops it, and
// owns the lock that keeps the main thread and the audio thread apart.
//
// Exactly one output exists at a time, reachable through gAudioOut. The
// render delegate runs on the platform's audio thread with the output's lock
// held for the whole render; the main thread takes the same lock through
// Lock/Unlock (qor::snd::TAudioSafeRegion). The lock is not recursive: code
// that runs inside the render delegate must never take it.
#include "dtl/delegate.h"

namespace qor::sal {

class CAudioOut {
public:
    struct TOutputParams {
        bool mStereo = true;
        int mBitsPerSample = 16; // 8 (unsigned), 16 or 32 (signed)
        int mSampleRate = 22050; // frames per second
    };
    using TRenderDelegate = dtl::delegate<void(void*, unsigned int)>;
    // The format every platform output here prefers (GetBestParams once it
    // is initialised): stereo, 32 bits, 44,100 Hz.
    static constexpr TOutputParams kPreferredParams{true, 32, 44100};

    virtual ~CAudioOut() = default;

    // The platform's output, made and initialised: null when one already
    // exists (gAudioOut is left as it was) or when the platform refuses
    // (nothing is left behind). The caller owns the result and deletes it
    // with vyn::mem::Delete; the destructor closes it and clears gAudioOut.
    [[nodiscard]] static CAudioOut* CreateSesion();

    // The format the platform prefers (kPreferredParams).
    virtual const TOutputParams& GetBestParams() const = 0;
    // Opens the output stream for `params` with `render` as the delegate
    // that fills every buffer (frames of `params`' format). Starts paused.
    // 0 on success; -1 (logged, nothing left open) when the output was not
    // initialised, is already open, `params` is not a format it can play,
    // or the platform refuses.
    [[nodiscard]] virtual int Open(const TOutputParams& params, TRenderDelegate render) = 0;
    // Stops and closes the stream; 0, or -1 when it was not open. When it
    // returns no render call is running or will run.
    virtual int Close() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Stops rendering (the platform then plays silence); nothing when not
    // enabled.
    virtual void Disable() = 0;
    // Starts rendering; nothing when not open or already enabled.
    virtual void Enable() = 0;

    const TOutputParams& GetCurrentParams() const { return mCurrentParams; }

protected:
    TOutputParams mBestParams;
    TOutputParams mCurrentParams;
    TRenderDelegate mRender;
};

// The one output; null while there is none.
extern CAudioOut* gAudioOut;
// Whether the application wants its output to render: cleared while it is
// inactive and set when it becomes active, whether or not an output exists
// then, so that an output made later (a device that opens its output with
// the first play) starts only when wanted. Main thread; true at first.
extern bool gAudioWanted;

} // namespace qor::sal
