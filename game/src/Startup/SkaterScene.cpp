#include "Startup/SkaterScene.h"

#include <cmath>
#include <cstring>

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
                           qor::gfxScnObj object, const qor::gutStateMachine& machine)
    : mScheduler(scheduler), mScene(scene), mGroup(group), mObject(object), mMachine(machine)
{
    // Before the engine's update, so that a request sent in a frame is
    // stepped in that frame.
    mProcess = mScheduler.Connect(qor::dtl::bind_method<&CSkaterScene::Step>(this),
                                  qor::vyn::time::CScheduler::eVariableStep, 0, ~0u);
}

CSkaterScene::~CSkaterScene()
{
    if (mProcess != qor::vyn::time::CScheduler::kNoProcess)
        mScheduler.Disconnect(mProcess);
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
            if (float* v = params.GetValueAs<float>(i))
                *v = value;
}

void CSkaterScene::Step(unsigned int ms, qor::vyn::time::CScheduler& scheduler)
{
    (void)scheduler;
    mTime += ms;
    if (mTime < kSkaterIdleMs)
        return;
    // Sent until the machine takes it.
    if (!mMoving)
        mMoving = mMachine.SendRequest("Move");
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
    auto* service = app.GetService<qor::CStateMachineSrv>();
    if (!service) {
        service = qor::CStateMachineSrv::CreateKalvexSrv();
        if (!service) {
            qor::sal::app::ShellLog("the skater is not shown: the animation service could not be made");
            return false;
        }
        app.RegisterService(service);
    }
    qor::gutStateMachineRes res;
    service->GetRes(res, qor::vyn::io::CFileId(kSkaterBundle));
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
        if (group.IsOk())
            (void)engine.GetScene().RemoveGroup(group);
        return false;
    };
    qor::gfxScnObj object;
    if (group.IsOk())
        res.CreateDbgObjFromRes(HStrNS(kSkaterObject), object, group);
    if (!object.IsOk() || !object.Get()->GetNode() || !object.Get()->GetNode()->GetFirstChild())
        return refuse("the skater's frames could not be made from the rig of %s", kSkaterBundle);
    qor::gfxManager manager = engine.GetManager();
    const qor::gfxVisual figure = manager.CreateVisual(qor::resFileId(kSkaterVisual));
    if (!object.AddVisual(HStrNS("figure"), figure))
        return refuse("the skater's figure %s could not be read", kSkaterVisual);
    object.GetFrame().SetPos(qor::GVec3<float>(kCentreX, kCentreY, 0.0f));
    qor::gutStateMachine machine(res);
    // The rig is in metres, as the rink is.
    machine.SetScale(1.0f);
    object.SetAnimController(machine.GetAnimController());
    auto* scene = qor::vyn::mem::New<CSkaterScene>(app.GetScheduler(), engine.GetScene(), group, object, machine);
    if (!scene) {
        object.SetAnimController(nullptr);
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
