// libFuzzer target: a layout resource as a UI file holds it (configurations,
// controls, springs, clear colour), loaded over plain controls, configured
// by name, solved at two screen sizes and given keys and touches. The input
// is a text document when it starts with '{', else a binary document with
// its digest appended. A refused description leaves no controls; a loaded
// one stays within its bounds whatever it holds.
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/ControlFactory.h"
#include "res/CResLock.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {

class CBox : public gui::CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CBox"; }
    void Redraw(gui::CCanvas*) override {}
    void RegisterProperties() override { CControl::RegisterProperties(); }
};

class CHost final : public gui::ILayoutHost {
public:
    CHost() { (void)mFactory.RegisterControl(HStrNS("box"), []() -> gui::CControl* { return new CBox; }); }
    gui::CContext* GetContext() const override { return nullptr; }
    gui::CGameDataManager* GetGameDataManager() const override { return nullptr; }
    gui::CControlFactory* GetControlFactory() const override { return const_cast<gui::CControlFactory*>(&mFactory); }
    gfxGui* GetGfxGui() const override { return nullptr; }
    gui::CCanvas* GetNewCanvas(gfxGuiLayer, GVec2<float>, GVec2<float>, GVec2<float>) override { return nullptr; }
    void FreeCanvas(gui::CCanvas*& canvas) override { canvas = nullptr; }
    void SetClearActive(bool, const gal::TColor&) override {}
    void RaiseAction(const HStrNS&) override {}
    void LayoutFocusNext() override {}
    void LayoutFocusBack() override {}

private:
    gui::CControlFactory mFactory;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init() && CPropHolder::StartGlobal();
    if (!sStarted) return 0;
    static CHost sHost;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);

    gui::CLayout layout(root, gfxGuiLayer(), &sHost);
    dtl::vector<gui::CLayout::HStrNS> names;
    (void)names.push_back(gui::CLayout::HStrNS("tablet"));
    const bool loaded = layout.Load() && layout.ChooseConfiguration(480, 320, names);
    if (!loaded) qorfuzz::Check(layout.GetControlCount() == 0);
    for (const auto& axis : {&layout.GetHorizontalSprings(), &layout.GetVerticalSprings()})
        for (const gui::guiSpringChain& chain : axis->mChains)
            qorfuzz::Check(chain.mCount >= 1 && chain.mCount <= gui::kMaxChainSprings);
    layout.ResizeTo(960, 640, 960, 640, false);
    layout.ResizeTo(480, 320, 480, 320, true);
    for (std::uint32_t key = 12; key <= 15; ++key) (void)layout.OnKeyPress(key);
    (void)layout.OnMousePress(100, 100, 0);
    (void)layout.OnMouseMove(120, 90, 1);
    (void)layout.OnMouseRelease(120, 90);
    layout.OnTick();
    // Another configuration replaces everything built so far.
    (void)layout.ChooseConfiguration(480, 320, dtl::vector<gui::CLayout::HStrNS>());
    layout.Done();
    return 0;
}
