#pragma once
// Game controllers through SDL2's game-controller interface, as the phone's
// controls: buttons and triggers become the engine's key events (the codes of
// TranslateSdlControllerButton and the trigger keys, sdl/SdlInput.h), and the
// left stick leans the device, sent as the accelerometer's samples so that
// it steers wherever the tilt does.
//
// Controllers come and go while the program runs: each SDL "added" event
// opens one, each "removed" event closes it, releasing the keys it held and
// centring its stick. The shell hands it SDL's events and asks it for the
// tilt samples once per frame. Main thread only.
#include <cstdint>

union SDL_Event;
struct _SDL_GameController;

namespace qor::sal::app::sdl {

// One sample of the device's lean, in units of gravity.
struct TTiltSample {
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
};

class CSdlControllers {
public:
    // At most this many controllers are open at once; further ones are
    // ignored until one goes.
    static constexpr int kMaxControllers = 8;
    // The phone's accelerometer rate: one sample every 50 ms.
    static constexpr std::uint32_t kSampleIntervalMs = 50;
    // Centred samples sent after the stick comes back (or its controller
    // goes), so that the tilt's smoothing settles at rest; then the samples
    // stop, leaving the keys to steer.
    static constexpr int kSettleSamples = 8;

    CSdlControllers() = default;
    CSdlControllers(const CSdlControllers&) = delete;
    CSdlControllers& operator=(const CSdlControllers&) = delete;
    ~CSdlControllers() { CloseAll(); }

    // Takes a controller event (added, removed, button, axis) and sends the
    // key events it makes; false, doing nothing, for any other event.
    bool OnEvent(const SDL_Event& event);

    // The tilt sample due at `nowMs` (a millisecond clock): true with the
    // sample while the left stick of any controller is off centre, or is
    // settling, and kSampleIntervalMs have passed since the last sample.
    // The stick's full travel is a lean of half the gravity along the
    // device's y axis (the steering lean of the game's controls), the
    // device otherwise still (gravity's rest on z).
    [[nodiscard]] bool TakeTilt(std::uint64_t nowMs, TTiltSample& out);

    // Closes every controller without sending anything (the program ends).
    void CloseAll();

    int GetCount() const { return mCount; }

private:
    struct TPad {
        _SDL_GameController* mHandle = nullptr;
        std::int32_t mInstance = -1;
        std::uint32_t mHeld = 0; // bit (code - 12) per engine key code held down
        float mSteer = 0.0f;     // left stick's x deflection, -1 to 1
    };

    TPad* Find(std::int32_t instance);
    void Open(std::int32_t deviceIndex);
    void Close(TPad& pad, bool release);
    void Key(TPad& pad, std::uint32_t code, bool down);

    TPad mPads[kMaxControllers];
    int mCount = 0;
    int mSettle = 0;
    bool mSampled = false;
    std::uint64_t mLastSampleMs = 0;
};

} // namespace qor::sal::app::sdl
