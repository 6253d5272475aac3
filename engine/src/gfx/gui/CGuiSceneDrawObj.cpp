#include "gfx/gui/CGuiSceneDrawObj.h"

#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnCam.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/gfxGui.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

namespace {

// The stand-in for every render service type until the render pipeline
// brings the real ones: it draws nothing and says so.
class CNoRenderService final : public IRenderService {
public:
    bool Render(CGuiSceneDrawObj&, gal::CRenderTargetBase*) override { return false; }
};

CNoRenderService gNoRenderService;

struct TServiceSlot {
    const TGfxGid* type;
    IRenderService* service;
};

TServiceSlot gServices[] = {
    {&gid_Default, &gNoRenderService},
    {&gid_NorrupRender, &gNoRenderService},
};

TServiceSlot* FindSlot(const vyn::HashString<vyn::CHStrMgrNS>& type)
{
    for (TServiceSlot& slot : gServices)
        if (type == *slot.type)
            return &slot;
    return nullptr;
}

// A scene-drawing object that draws through the service of its type.
class CServiceSceneDrawObj final : public CGuiSceneDrawObj {
public:
    CServiceSceneDrawObj(const HStr& name, TServiceSlot* slot) : CGuiSceneDrawObj(name), mSlot(slot) {}
    bool Render(gal::CRenderTargetBase* target) override { return mSlot->service->Render(*this, target); }

private:
    // The slot, not the service: a service installed later takes over.
    TServiceSlot* mSlot;
};

} // namespace

IRenderService* FindRenderService(const vyn::HashString<vyn::CHStrMgrNS>& type)
{
    const TServiceSlot* slot = FindSlot(type);
    return slot ? slot->service : nullptr;
}

bool SetRenderService(const vyn::HashString<vyn::CHStrMgrNS>& type, IRenderService* service,
                      IRenderService** previous)
{
    TServiceSlot* slot = FindSlot(type);
    if (!slot)
        return false;
    if (previous)
        *previous = slot->service;
    slot->service = service ? service : &gNoRenderService;
    return true;
}

CGuiSceneDrawObj::~CGuiSceneDrawObj()
{
    mDebugMode = HStr();
    mRenderCamera.reset();
    mCullCamera.reset();
    mScene.reset();
    mParams = CPropTable();
}

bool CGuiSceneDrawObj::Render(gal::CRenderTargetBase* target)
{
    (void)target;
    return false;
}

CPropTable CGuiSceneDrawObj::GetParams()
{
    if (!mParams.MakeImp())
        return {};
    return mParams;
}

} // namespace qor::gfx

namespace qor {

gfxScene gfxGuiSceneDrawObj::GetScene() const { return gfxScene(mObject ? mObject->GetScene() : nullptr); }

void gfxGuiSceneDrawObj::SetScene(const gfxScene& scene) const
{
    if (mObject)
        mObject->SetScene(scene.Get());
}

gfxScnCam gfxGuiSceneDrawObj::GetCullCamera() const { return gfxScnCam(mObject ? mObject->GetCullCamera() : nullptr); }

void gfxGuiSceneDrawObj::SetCullCamera(const gfxScnCam& camera) const
{
    if (mObject)
        mObject->SetCullCamera(camera.Get());
}

gfxScnCam gfxGuiSceneDrawObj::GetRenderCamera() const
{
    return gfxScnCam(mObject ? mObject->GetRenderCamera() : nullptr);
}

void gfxGuiSceneDrawObj::SetRenderCamera(const gfxScnCam& camera) const
{
    if (mObject)
        mObject->SetRenderCamera(camera.Get());
}

void gfxGuiSceneDrawObj::SetCamera(const gfxScnCam& camera) const
{
    if (!mObject)
        return;
    mObject->SetRenderCamera(camera.Get());
    mObject->SetCullCamera(camera.Get());
}

gfxGuiSceneDrawObj gfxGui::CreateSceneDrawObj(const HashString& name, const HashString& type) const
{
    gfx::TServiceSlot* slot = mObject ? gfx::FindSlot(type) : nullptr;
    if (!slot)
        return {};
    return gfxGuiSceneDrawObj(vyn::mem::New<gfx::CServiceSceneDrawObj>(name, slot));
}

} // namespace qor
