// Game controllers as key events and the device's lean.
#include "sal/app/sdl/SdlControllers.h"

#include <SDL.h>

#include <cmath>

#include "sal/app/sdl/SdlInput.h"
#include "sal/platform/ShellLog.h"
#include "vyn/input/InputDispatcher.h"

namespace qor::sal::app::sdl {

namespace {

// The controller keys are engine codes 12 to 37: one bit each in a pad's mask.
constexpr std::uint32_t kFirstHeldCode = 12;
constexpr std::uint32_t kLastHeldCode = 37;

// A trigger counts as pulled past half its travel, and as let go below a
// quarter, so that a finger resting near the half does not chatter.
constexpr std::int32_t kTriggerPress = 16384;
constexpr std::int32_t kTriggerRelease = 8192;

// Full stick: a lean of half the gravity (see TakeTilt).
constexpr float kFullLean = 0.5f;

void SendKey(std::uint32_t code, bool down)
{
    vyn::input::TKeyboardEvent k;
    k.mEvent = down ? vyn::input::eKeyPressed : vyn::input::eKeyReleased;
    k.mKey = static_cast<vyn::input::EKeyCode>(code);
    vyn::input::InputDispatcher::SendEvent(vyn::input::TInputEvent(k));
}

} // namespace

CSdlControllers::TPad* CSdlControllers::Find(std::int32_t instance)
{
    for (TPad& pad : mPads)
        if (pad.mHandle && pad.mInstance == instance) return &pad;
    return nullptr;
}

void CSdlControllers::Open(std::int32_t deviceIndex)
{
    SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
    if (!handle) {
        ShellLog("a game controller could not be opened: %s", SDL_GetError());
        return;
    }
    const std::int32_t instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
    // SDL announces the controllers present at its start as added, and may
    // announce one twice: each open counts, so the extra one is closed.
    TPad* free = nullptr;
    for (TPad& pad : mPads) {
        if (pad.mHandle && pad.mInstance == instance) {
            SDL_GameControllerClose(handle);
            return;
        }
        if (!pad.mHandle && !free) free = &pad;
    }
    if (!free) {
        ShellLog("a game controller is ignored: %d are in use", kMaxControllers);
        SDL_GameControllerClose(handle);
        return;
    }
    free->mHandle = handle;
    free->mInstance = instance;
    free->mHeld = 0;
    free->mSteer = 0.0f;
    ++mCount;
}

void CSdlControllers::Close(TPad& pad, bool release)
{
    if (release) {
        for (std::uint32_t code = kFirstHeldCode; code <= kLastHeldCode; ++code)
            if (pad.mHeld & (1u << (code - kFirstHeldCode))) SendKey(code, false);
        if (pad.mSteer != 0.0f) mSettle = kSettleSamples;
    }
    SDL_GameControllerClose(pad.mHandle);
    pad = TPad();
    --mCount;
}

void CSdlControllers::Key(TPad& pad, std::uint32_t code, bool down)
{
    if (code < kFirstHeldCode || code > kLastHeldCode) return;
    const std::uint32_t bit = 1u << (code - kFirstHeldCode);
    // Only changes are sent: a release without its press sends nothing.
    if (((pad.mHeld & bit) != 0) == down) return;
    pad.mHeld = down ? (pad.mHeld | bit) : (pad.mHeld & ~bit);
    SendKey(code, down);
}

bool CSdlControllers::OnEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: Open(e.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (TPad* pad = Find(e.cdevice.which)) Close(*pad, true);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (TPad* pad = Find(e.cbutton.which)) {
            const vyn::input::EKeyCode code = TranslateSdlControllerButton(e.cbutton.button);
            if (code != vyn::input::eKeyNone) Key(*pad, code, e.type == SDL_CONTROLLERBUTTONDOWN);
        }
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (TPad* pad = Find(e.caxis.which)) {
            const std::int32_t value = e.caxis.value;
            switch (e.caxis.axis) {
            case SDL_CONTROLLER_AXIS_LEFTX:
                if (pad->mSteer != 0.0f && StickDeflection(value) == 0.0f) mSettle = kSettleSamples;
                pad->mSteer = StickDeflection(value);
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT: {
                const std::uint32_t code =
                    e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? kRightTriggerKey : kLeftTriggerKey;
                if (value >= kTriggerPress) Key(*pad, code, true);
                if (value < kTriggerRelease) Key(*pad, code, false);
                break;
            }
            default: break;
            }
        }
        return true;
    default: return false;
    }
}

bool CSdlControllers::TakeTilt(std::uint64_t nowMs, TTiltSample& out)
{
    // The stick leaned furthest steers when several are held.
    float steer = 0.0f;
    for (const TPad& pad : mPads)
        if (pad.mHandle && std::fabs(pad.mSteer) > std::fabs(steer)) steer = pad.mSteer;
    if (steer == 0.0f && mSettle == 0) return false;
    if (mSampled && nowMs - mLastSampleMs < kSampleIntervalMs) return false;
    mSampled = true;
    mLastSampleMs = nowMs;
    if (steer == 0.0f) --mSettle;
    const float y = steer * kFullLean;
    out.mX = 0.0f;
    out.mY = y;
    out.mZ = -std::sqrt(1.0f - y * y);
    return true;
}

void CSdlControllers::CloseAll()
{
    for (TPad& pad : mPads)
        if (pad.mHandle) Close(pad, false);
    mSettle = 0;
}

} // namespace qor::sal::app::sdl
