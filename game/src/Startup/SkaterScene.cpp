#include "Startup/SkaterScene.h"

#include <cmath>
#include <cstring>

#include "game/entities/SkaterFigure.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/StateMachineSrv.h"
#include "res/resFileId.h"
#include "sal/app/ShellLog.h"
#include "vyn/io/FileId.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/time/CScheduler.h"

namespace qorhockey {

namespace {

using HStrNS = qor::CGameApp::HStrNS;

// Centre ice in the rink's coordinates (x across, y along, z up, metres).
constexpr float kCentreX = 22.0f;
constexpr float kCentreY = 57.23f;
// The camera: in front of the skater (it faces the home end, -y), a little
// above its head, looking at its chest.
constexpr float kEyeDistance = 5.0f;
constexpr float kEyeHeight = 2.2f;
constexpr float kLookHeight = 0.9f;

} // namespace

CSkaterScene::CSkaterScene(qor::vyn::time::CScheduler& scheduler, qor::gfxScene scene, qor::gfxScnGrp group,
                           std::unique_ptr<qor::CSkaterFigure> figure, const qor::gutStateMachine& machine)
    : mScheduler(scheduler), mScene(scene), mGroup(group), mFigure(std::move(figure)),
      mObject(mFigure ? mFigure->GetObject() : qor::gfxScnObj()), mMachine(machine)
{
    // Before the engine's update, so that a request sent in a frame is
    // stepped in that frame.
    mProcess = mScheduler.Connect(qor::dtl::bind_method<&CSkaterScene::Step>(this),
                                  qor::vyn::time::CScheduler::eVariableStep, 0, ~0u);
}

CSkaterScene::~CSkaterScene()
{
    if (mProcess != qor::vyn::time::CScheduler::kNoProcess) mScheduler.Disconnect(mProcess);
    mObject = qor::gfxScnObj();
    mFigure.reset();
}

const char* CSkaterScene::ActiveState() const
{
    const unsigned depth = mMachine.GetActiveStateDepth();
    const qor::gutStateInfo* list = mMachine.GetActiveStateList();
    const char* name = depth > 0 && list ? list[depth - 1].GetName() : nullptr;
    return name ? name : "";
}

float CSkaterScene::SpeedAt(std::uint64_t ms)
{
    return 1.0f + 0.4f * static_cast<float>(std::sin(static_cast<double>(ms) * 0.0011));
}

float CSkaterScene::BankingAt(std::uint64_t ms)
{
    return static_cast<float>(std::sin(static_cast<double>(ms) * 0.0007));
}

void CSkaterScene::SetControl(const char* name, float value)
{
    const HStrNS key(name);
    qor::CPropTable params = mMachine.GetControlParams();
    for (std::uint32_t i = 0; i < params.GetSize(); ++i)
        if (params.GetName(i) == key)
            if (float* v = params.GetValueAs<float>(i)) *v = value;
}

void CSkaterScene::Step(unsigned int ms, qor::vyn::time::CScheduler& scheduler)
{
    (void)scheduler;
    mTime += ms;
    if (mTime < kSkaterIdleMs) return;
    // Sent until the machine takes it.
    if (!mMoving) mMoving = mMachine.SendRequest("Move");
    SetControl("Speed", SpeedAt(mTime - kSkaterIdleMs));
    SetControl("Banking", BankingAt(mTime - kSkaterIdleMs));
}

bool IsSceneName(const char* name) { return name && std::strcmp(name, kSkaterSceneName) == 0; }

bool StartSkaterScene(qor::CGameApp& app, qor::CEngine& engine)
{
    if (!engine.GetScene().IsOk()) {
        qor::sal::app::ShellLog("the skater is not shown: the engine has no scene (no graphics device)");
        return false;
    }
    if (!qor::StateMachineService(&app)) {
        qor::sal::app::ShellLog("the skater is not shown: the animation service could not be made");
        return false;
    }
    const qor::gutStateMachineRes res = qor::LoadSkaterBundle(qor::StateMachineService(&app), kSkaterBundle);
    if (!res.IsValid()) {
        qor::sal::app::ShellLog("the skater's bundle %s could not be read", kSkaterBundle);
        return false;
    }
    // The group is in the scene before the object is made in it: a group
    // updates the objects made while it is in a scene. It leaves again when
    // the skater cannot be made whole.
    qor::gfxScnGrp group = engine.GetScene().CreateGroup(HStrNS(kSkaterGroup), qor::res::CResRef(), true);
    auto refuse = [&](const char* what, const char* file) {
        qor::sal::app::ShellLog(what, file);
        if (group.IsOk()) (void)engine.GetScene().RemoveGroup(group);
        return false;
    };
    const char* why = nullptr;
    std::unique_ptr<qor::CSkaterFigure> figure =
        qor::CSkaterFigure::Make(group, engine.GetManager(), res, HStrNS(kSkaterObject), kSkaterVisual, nullptr, why);
    if (!figure) {
        qor::sal::app::ShellLog("the skater is not shown: %s", why ? why : "no figure");
        return refuse("(from %s)", kSkaterBundle);
    }
    qor::gfxScnObj object = figure->GetObject();
    object.GetFrame().SetPos(qor::GVec3<float>(kCentreX, kCentreY, 0.0f));
    qor::gutStateMachine machine(res);
    // The rig is in metres, as the rink is.
    machine.SetScale(1.0f);
    object.SetAnimController(machine.GetAnimController());
    auto* scene =
        qor::vyn::mem::New<CSkaterScene>(app.GetScheduler(), engine.GetScene(), group, std::move(figure), machine);
    if (!scene) {
        object.SetAnimController(nullptr);
        figure.reset();
        return refuse("the skater scene could not be made%s", "");
    }
    app.RegisterService(scene);
    if (engine.GetCamera().IsOk()) {
        const qor::GVec3<float> eye(kCentreX, kCentreY - kEyeDistance, kEyeHeight);
        engine.GetCamera().SetView(eye, qor::GVec3<float>(kCentreX, kCentreY, kLookHeight),
                                   qor::GVec3<float>(0.0f, 0.0f, 1.0f));
    }
    return true;
}

} // namespace qorhockey
