// libFuzzer target: a UI file as the GUI system opens it (configurations,
// controls of every stock kind and a plain one, springs, clear colour),
// built on a GUI system without a graphics device, configured by name, laid
// out and drawn at two screen sizes, and given keys, characters, touches and
// ticks. The input is a text document when it starts with '{', else a
// binary document with its digest appended. A refused file leaves no
// controls; a loaded one stays within its bounds whatever it holds.
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "gfx/api/CAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "res/CResLock.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {

using HStrNS = gui::CLayout::HStrNS;

// A control with nothing of its own: the base control's properties only.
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

// The GUI system on a graphics root without a device: layers, canvases and
// sprite batches exist, nothing reaches GL.
struct TGui {
    TGui()
    {
        mRoot = vyn::mem::New<gfx::CAPI>();
        mRoot->AddRef();
        auto* gui = vyn::mem::New<gfx::CGui>();
        mOk = gui->Init(mRoot);
        mGui = gfxGui(gui);
        mOk = mOk && mFactory.Init() &&
              mFactory.RegisterControl(HStrNS("box"), []() -> gui::CControl* { return new CBox; });
        mOk = mOk && mSystem.Init(mGui, gfxManager(), nullptr, nullptr, &mData);
        gui::CLayout::InstallLayouts(mSystem, &mFactory);
    }

    bool mOk = false;
    gfx::CAPI* mRoot = nullptr;
    gfxGui mGui;
    gui::CGameDataManager mData;
    gui::CControlFactory mFactory;
    gui::CGuiSystem mSystem;
};

void Exercise(gui::CLayout& layout, std::uint32_t width, std::uint32_t height)
{
    layout.ResizeTo(width, height, width, height, true);
    layout.OffScreen(true);
    layout.OnScreen(false);
    layout.Focus();
    for (std::uint32_t key = 12; key <= 16; ++key) {
        (void)layout.OnKeyPress(key);
        (void)layout.OnKeyRelease(key);
    }
    (void)layout.OnChar('a');
    (void)layout.OnChar(8);
    const std::int32_t x = static_cast<std::int32_t>(width / 3), y = static_cast<std::int32_t>(height / 2);
    (void)layout.OnMousePress(x, y, 0);
    (void)layout.OnMouseMove(x + 20, y - 10, 1);
    (void)layout.OnMouseRelease(x + 20, y - 10);
    layout.OnTick();
    layout.OnRender(0);
    layout.OnRender(200); // the animations started above advance part-way
    layout.Blur();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init() && CPropHolder::StartGlobal();
    if (!sStarted) return 0;
    static TGui sGui;
    if (!sGui.mOk) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);

    gui::CLayout layout(root, sGui.mSystem.GetLayer(HStrNS("0")), &sGui.mSystem, &sGui.mFactory);
    dtl::vector<HStrNS> names;
    (void)names.push_back(HStrNS("wide"));
    (void)names.push_back(HStrNS("tablet"));
    const bool loaded = layout.Load() && layout.ChooseConfiguration(480, 320, names);
    if (!loaded) qorfuzz::Check(layout.GetControlCount() == 0);
    for (const auto& axis : {&layout.GetHorizontalSprings(), &layout.GetVerticalSprings()})
        for (const gui::guiSpringChain& chain : axis->mChains)
            qorfuzz::Check(chain.mCount >= 1 && chain.mCount <= gui::kMaxChainSprings);
    Exercise(layout, 960, 640);
    Exercise(layout, 480, 320);
    // Another configuration replaces everything built so far.
    (void)layout.ChooseConfiguration(480, 320, dtl::vector<HStrNS>());
    Exercise(layout, 960, 640);
    layout.Done();
    return 0;
}
