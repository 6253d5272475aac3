#pragma once
// What the parts of play are handed when they are made: the application's
// services play talks to, the settings, the engine (whose camera the game's
// cameras drive) and the one generator every draw of play comes from.
//
// The start-up makes the context, seeded from the program's options, and
// hands it to the game module, which hands it on to the entities, cameras,
// HUD and input it makes. Nothing in play reaches the application for these
// or keeps a generator of its own, so a scripted, fixed-step run with one
// seed draws the same numbers every time. Main thread only.
#include <cstdint>

#include "sal/libc/Random.h"

namespace qor {

class CEngine;
class CSceneManager;
class CSoundManager;
class CStateMachineSrv;
class IPlayServices;
namespace gal {
class CRenderAPI;
}
namespace vyn::dbg {
class IGuiDebugObj;
}
namespace gui {
class CSettings;
class CTextProvider;
} // namespace gui

class CPlayContext {
public:
    // The seed when the program names none.
    static constexpr std::uint32_t kDefaultSeed = 66;

    explicit CPlayContext(std::uint32_t seed = kDefaultSeed) : mRandom(seed) {}
    CPlayContext(const CPlayContext&) = delete;
    CPlayContext& operator=(const CPlayContext&) = delete;

    // The next draw of play's generator, 0 to sal::kRandMax.
    [[nodiscard]] int Draw() { return mRandom.Next(); }
    // The next draw folded onto 0 .. count - 1 (0 when count is not positive).
    [[nodiscard]] int Draw(int count) { return count > 0 ? Draw() % count : 0; }
    // Restarts the generator on the sequence of `seed`.
    void Seed(std::uint32_t seed) { mRandom.Seed(seed); }

    // Each may be null where the host has none (a test without an
    // application); a part then goes on without it.
    IPlayServices* mServices = nullptr;
    gui::CSettings* mSettings = nullptr;
    CEngine* mEngine = nullptr;
    CSoundManager* mSound = nullptr;
    CStateMachineSrv* mStateMachines = nullptr;
    CSceneManager* mScenes = nullptr;
    gui::CTextProvider* mTextProvider = nullptr;
    // Whether the defenders' and the goalkeeper's voices may play: switched
    // by the play states, read by every opponent (all opponents of a kind
    // speak or none does), so they outlive the opponents of one load.
    bool mDefenderVoices = true;
    bool mGoalkeeperVoices = true;
    // The debug-draw object play draws its debug layers with (null: none),
    // and which layers are on (bits of EDebugLayer, game/DebugLayers.h;
    // 0 unless the program's --debug-draw names some).
    vyn::dbg::IGuiDebugObj* mDebugDraw = nullptr;
    std::uint32_t mDebugLayers = 0;
    // The wave the program names (a file name of the game's data); empty:
    // the mode's own.
    char mWave[65] = {};
    // The landscape the device is turned to: 1 as it starts (left), 0 when
    // turned the other way round; every input manager made for play takes
    // it, since the turn swaps the tilt's sense and the screen buttons.
    int mDisplayOrientation = 1;

private:
    sal::CRandom mRandom;
};

} // namespace qor
