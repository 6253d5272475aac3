#pragma once
// The skater scene (`--scene skater`): the rink with the skater standing at
// centre ice, the engine's camera a few metres in front of it. The skater is
// a scene object whose bone frames are made from the rig of its character
// bundle, the one source of the rig; it wears the skinned figure of
// "skater/skater.vis", whose bones bind to those frames by name, and its
// state machine writes the network's pose into them. It idles for a second,
// then is asked to "Move", and from then on its "Speed" and "Banking" sweep
// slowly to and fro, so that it skates straight and turns both ways.
#include <cstdint>
#include <memory>

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "gut/anm/gutStateMachine.h"
#include "gut/app/AppService.h"

namespace qor {
class CEngine;
class CSkaterFigure;
class CGameApp;
namespace vyn::time {
class CScheduler;
}
} // namespace qor

namespace qorhockey {

constexpr const char* kSkaterSceneName = "skater";
constexpr const char* kSkaterBundle = "skater/skater.bundle";
constexpr const char* kSkaterVisual = "skater/skater.vis";
// The scene group and the object in it; the object is not named like a bone.
constexpr const char* kSkaterGroup = "skater";
constexpr const char* kSkaterObject = "skater_figure";
// How long the skater idles before it is asked to move.
constexpr std::uint32_t kSkaterIdleMs = 1000;

// The running scene, an application service, so that it lives and ends with
// the application and others can look at it.
class CSkaterScene final : public qor::CAppService<CSkaterScene> {
public:
    // Keeps the figure: its object leaves the scene with this.
    CSkaterScene(qor::vyn::time::CScheduler& scheduler, qor::gfxScene scene, qor::gfxScnGrp group,
                 std::unique_ptr<qor::CSkaterFigure> figure, const qor::gutStateMachine& machine);
    ~CSkaterScene() override;
    CSkaterScene(const CSkaterScene&) = delete;
    CSkaterScene& operator=(const CSkaterScene&) = delete;

    HStrNS GetName() const override { return HStrNS("SkaterScene"); }

    const qor::gfxScnObj& GetObject() const { return mObject; }
    const qor::gutStateMachine& GetMachine() const { return mMachine; }
    // The deepest active state of the skater's machine ("" before its first step).
    const char* ActiveState() const;
    // The scene's time: the milliseconds it has been given.
    std::uint64_t GetTime() const { return mTime; }
    // The control values at scene time `ms`: "Speed" between 0.6 and 1.4,
    // "Banking" between -1 and 1.
    static float SpeedAt(std::uint64_t ms);
    static float BankingAt(std::uint64_t ms);

    // One step of the scene's script (a process of the scheduler).
    void Step(unsigned int ms, qor::vyn::time::CScheduler& scheduler);

private:
    void SetControl(const char* name, float value);

    qor::vyn::time::CScheduler& mScheduler;
    unsigned int mProcess;
    qor::gfxScene mScene;
    qor::gfxScnGrp mGroup;
    std::unique_ptr<qor::CSkaterFigure> mFigure;
    qor::gfxScnObj mObject;
    qor::gutStateMachine mMachine;
    std::uint64_t mTime = 0;
    bool mMoving = false;
};

// True for a name StartScene knows.
bool IsSceneName(const char* name);

// Puts the skater into the engine's scene (the rink already there) and aims
// the engine's camera at it. False, with one message in the log, when the
// engine has no scene, or when the bundle, its rig or the figure cannot be
// had; nothing is left in the scene then.
[[nodiscard]] bool StartSkaterScene(qor::CGameApp& app, qor::CEngine& engine);

} // namespace qorhockey
