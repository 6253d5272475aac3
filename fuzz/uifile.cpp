// libFuzzer target: a UI file as the GUI system opens it (configurations,
// controls of every stock kind and a plain one, springs, clear colour),
// built on a GUI system without a graphics device but with a font, so that
// labels and the plain control's caption lay out text; configured by name, laid
// out and drawn at two screen sizes, and given keys, characters, touches and
// ticks; then reconfigured and resized for other screens, and every control
// found again by name. The input is a text document when it opens with '{'
// past any comments, else a binary document with its digest appended. A
// refused file leaves no controls; a loaded one stays within its bounds
// whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "sal/display/CReferenceResolution.h"
#include "FuzzDoc.h"
#include "gfx/root/CAPI.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CControl.h"
#include "gui/base/CFontManager.h"
#include "gui/base/FontWriter.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CLayout.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"
#include "gui/widgets/StockWidgets.h"

using namespace qor;

namespace {

using HStrNS = gui::CLayout::HStrNS;

// A control with a caption of its own beside the base control's
// properties: it draws its box, its caption in a line and wrapped in the
// box, an empty picture upright and turned, and goes behind the rest.
class CBox : public gui::CControl {
public:
    enum : unsigned { ePropCaption = eBasePropertyCount };

    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CBox"; }
    void Redraw(gui::CCanvas* canvas) override
    {
        if (!canvas) return;
        const GVec2<float> at = GetPosition(), size = GetSize();
        const gal::TColor colour(0.2f, 0.4f, 0.6f, 1.0f);
        canvas->DrawRect(at.x, at.y, size.x, size.y, colour);
        const TextId caption = GetVisiblePropertyTextId(ePropCaption);
        canvas->SetFont(0);
        canvas->SetTextColor(colour);
        canvas->SetTextAlignment(gui::eTextAlignCenter);
        canvas->SetTextEffect(gui::eTextEffectStroke);
        GVec2<float> drawn(-1.0f, -1.0f);
        canvas->DrawText(at.x, at.y, caption.c_str(), &drawn);
        qorfuzz::Check(drawn.x >= 0.0f && drawn.y >= 0.0f);
        canvas->DrawTextBox(at.x, at.y, caption.c_str(), size.x, size.y);
        canvas->DrawPicture(at.x, at.y, resFileId(), colour);
        canvas->DrawPicture(at.x, at.y, resFileId(), size.x, size.y, colour, 0.5f);
        canvas->DrawSprite(at.x, at.y, gfxGuiSpriteDesc(), size.x, size.y, colour, 0.0f);
        canvas->SendToBack();
    }
    void RegisterProperties() override
    {
        CControl::RegisterProperties();
        RegisterProperty(ePropCaption, StrId("caption"), TextId(""));
    }
};

// A font of a few glyphs and the icon code, written once to a folder of
// this process and loaded into the GUI system's slot 0 (the only slot a
// document reaches without naming a font).
bool AddFont(gui::CFontManager* fonts, res::CResManager& manager)
{
    if (!fonts) return false;
    char name[] = "/tmp/qoruifont.XXXXXX";
    if (!::mkdtemp(name)) return false;
    const std::string folder = name, file = folder + "/ui.fnt";
    gui::TFontSource font;
    font.mHeight = 8;
    font.mAscender = 6;
    font.mDescender = 2;
    for (const char* c = " .0123456789:Aaegilnorstx"; *c; ++c) {
        gui::TFontGlyphSource g;
        g.mCode = static_cast<std::uint16_t>(*c);
        g.mWidth = *c == ' ' ? 0 : 3;
        g.mHeight = *c == ' ' ? 0 : 5;
        g.mOffsetY = 5;
        g.mAdvance = 4;
        g.mCoverage.assign(std::size_t(g.mWidth) * g.mHeight, 0xC0);
        font.mGlyphs.push_back(g);
    }
    res::EditRes doc;
    res::CUnmanagedRes binary;
    bool ok = gui::WriteFontDocument(font, doc) && doc.Binarize(binary) &&
              res::SaveRes(*qor::vyn::io::CFileSystem::GetInstance(), resFileId(file.c_str()), binary,
                           res::eCompressionNone, false) &&
              manager.Init() &&
              manager.AddFactory(dtl::TypeId<res::CQDFFactory>(),
                                 vyn::mem::New<res::CQDFFactory>(qor::vyn::io::CFileSystem::GetInstance()));
    // Documents name no file the GUI system would open: the manager serves
    // this one load, then holds the font's document for the process.
    res::CResManager* before = fonts->GetResManager();
    fonts->SetResManager(&manager);
    ok = ok && fonts->AddFont(0, resFileId(file.c_str()));
    fonts->SetResManager(before);
    qorfuzz::RemoveScratchFolder(folder);
    return ok;
}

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
        mOk = mOk && gui::RegisterStockWidgets(mFactory) &&
              mFactory.RegisterControl(HStrNS("box"), []() -> gui::CControl* { return new CBox; });
        mOk = mOk && mSystem.Init(mGui, gfxManager(), nullptr, nullptr, &mData) &&
              AddFont(mSystem.GetFontManager(), mFontFiles.mManager);
    }

    bool mOk = false;
    gfx::CAPI* mRoot = nullptr;
    gfxGui mGui;
    gui::CGameDataManager mData;
    gui::CControlFactory mFactory;
    // Outlives the GUI system, whose fonts hold the document it loaded;
    // frees that document once they have let it go.
    struct TFontFiles {
        ~TFontFiles()
        {
            while (mManager.Garbage(-1) != 0) {}
            mManager.Done();
        }
        res::CResManager mManager;
    } mFontFiles;
    gui::CLayoutCreator mLayouts{&mFactory};
    qor::sal::CReferenceResolution mReference; // no display
    gui::CGuiSystem mSystem{mLayouts, mReference};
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
    // Every control found again by its name, as scripts find them.
    gui::CControl** controls = nullptr;
    std::uint32_t count = 0;
    layout.GetControls(&controls, &count);
    qorfuzz::Check(count == layout.GetControlCount());
    for (std::uint32_t i = 0; i < count; ++i) {
        // "border" names the screen's edge to the springs, never a control.
        const HStrNS name = controls[i]->GetName();
        if (name.IsEmpty() || name == HStrNS("border")) continue;
        const std::int32_t found = layout.FindControlIndex(name);
        qorfuzz::Check(found >= 0 && found <= static_cast<std::int32_t>(i));
        qorfuzz::Check(layout.FindControl(name) != nullptr);
    }
    if (layout.HasFocusableElements()) {
        layout.Focus();
        layout.ReceiveElementFocus(true);
        layout.ReceiveElementFocus(false);
    }
}

// What the GUI system does to a layout on a change of screen: the canvas
// for the new size, a new configuration, the springs solved again.
void Rescreen(gui::CLayout& layout, std::uint32_t width, std::uint32_t height, const dtl::vector<HStrNS>& names)
{
    std::uint32_t canvasWidth = 0, canvasHeight = 0;
    int x = 0, y = 0;
    layout.ComputeCanvas(width, height, canvasWidth, canvasHeight, x, y);
    layout.SetOffset(x, y);
    layout.Reconfigure(width, height, names);
    layout.Resize(width, height, false);
    layout.Resize(height, width, true);
    layout.AddBackgroundMark(true);
    layout.Update();
    layout.AddBackgroundMark(false);
    (void)layout.IsAnimationFinished();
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
    Rescreen(layout, 1024, 768, names);
    Exercise(layout, 1024, 768);
    // Another configuration replaces everything built so far.
    (void)layout.ChooseConfiguration(480, 320, dtl::vector<HStrNS>());
    Exercise(layout, 960, 640);
    Rescreen(layout, 320, 480, dtl::vector<HStrNS>());
    layout.Done();
    return 0;
}
