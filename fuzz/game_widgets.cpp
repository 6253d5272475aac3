// libFuzzer target: a layout of the game's own widgets (static rectangles,
// touch buttons, labels with effects, slider choosers, multi-pictures,
// slider bars, entry boxes) as a UI file describes them, with their layout
// arrays ("options", "upper_texts", "lower_texts", "multi_pics",
// "item_names") whatever they hold; made by the factory with the game's
// creators and a settings provider to bind to, then given keys, touches
// and drags, ticked, and each widget redrawn on a recording canvas at
// several selections and shown slides. The input is a text document when it
// opens with '{' past any comments, else a binary document with its digest
// appended. No graphics: nothing is rendered into textures.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "FuzzLayoutHost.h"
#include "gui/GameWidgets.h"
#include "gui/MultiPicture.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "res/CResLock.h"
#include "sound/SoundManager.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {

class CHost final : public qorfuzz::CLayoutHost {
public:
    CHost()
    {
        mServices.mSound = &mSound;
        mServices.mSettings = &mSettings;
        (void)gui::RegisterGameWidgets(mFactory, &mServices);
    }

private:
    CSoundManager mSound; // no device: plays nothing
    gui::TGameWidgetServices mServices;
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
    // Saved values the widgets read: within and far outside their ranges.
    sHost.Settings().SetTReal(gui::CControl::StrId("demo_trophy"), size % 2 ? 1e9f : -7.0f);
    sHost.Settings().SetString(gui::CControl::StrId("hiscore_score"), "123");

    gui::CLayout layout(root, gfxGuiLayer(), &sHost);
    if (!(layout.Load() && layout.ChooseConfiguration(960, 640, dtl::vector<gui::CLayout::HStrNS>()))) {
        qorfuzz::Check(layout.GetControlCount() == 0);
        layout.Done();
        return 0;
    }
    qorfuzz::CDrawCounter recorder;
    gui::CCanvas canvas;
    canvas.Init(nullptr, gfxGuiLayer(), GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(960, 640));
    canvas.SetRecorder(&recorder);
    for (const std::uint32_t key : {12u, 13u, 14u, 15u, 16u, 19u, 40u}) {
        (void)layout.OnKeyPress(key);
        (void)layout.OnKeyRelease(key);
    }
    // A tap, then a drag across the screen both ways, then a flick.
    (void)layout.OnMousePress(100, 100, 1);
    (void)layout.OnMouseRelease(100, 100);
    (void)layout.OnMousePress(480, 320, 1);
    for (const std::int32_t x : {400, 240, 80, 600, 940}) (void)layout.OnMouseMove(x, 320, 1);
    (void)layout.OnMouseRelease(940, 320);
    (void)layout.OnMousePress(480, 175, 1);
    (void)layout.OnMouseMove(450, 175, 1);
    (void)layout.OnMouseRelease(450, 175);
    for (int tick = 0; tick < 3; ++tick) layout.OnTick();
    for (std::uint32_t i = 0; i < layout.GetControlCount(); ++i) {
        gui::CControl* control = layout.GetControl(i);
        const unsigned selection = control->FindPropertyHandle(gui::CControl::StrId("selectedoption"));
        const unsigned value = control->FindPropertyHandle(gui::CControl::StrId("value"));
        auto* pictures = dynamic_cast<gui::CMultiPicture*>(control);
        // Values a binding, a save or a screen could set, inside and outside
        // the widget's range, whole and between two, and not numbers.
        for (const float v : {0.0f, 1.5f, -3.0f, 1000.0f, 1e30f, -1e30f, NAN, INFINITY}) {
            if (selection != gui::CControl::kNoProperty) control->SetPropertyTReal(selection, v, true);
            if (value != gui::CControl::kNoProperty) control->SetPropertyTReal(value, v, true);
            if (pictures)
                pictures->SetShownSlide(std::isfinite(v) && std::fabs(v) < 1e6f ? unsigned(std::fabs(v)) : 7u);
            control->OnTick();
            control->Redraw(&canvas);
            (void)control->OnMousePress(5, 5);
            (void)control->OnMouseMove(300, 5);
            (void)control->OnMouseRelease(300, 5);
            (void)control->OnMouseClick(5, 5);
        }
    }
    layout.Done();
    return 0;
}
