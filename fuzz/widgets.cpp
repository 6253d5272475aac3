// libFuzzer target: a layout of the stock widgets (labels, buttons, label
// menus, entry boxes, docks, pictures) as a UI file describes them, made by
// the stock control factory with a settings provider to bind to, then given
// keys, touches and drags, ticked, and each widget redrawn on a canvas of
// its own at several selections. The input is a text document when it
// opens with '{' past any comments, else a binary document with its digest appended. No
// graphics: nothing is rendered into textures, but every description is
// read and every widget's layout of its options, slots and text runs.
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "FuzzLayoutHost.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "gui/base/CCanvas.h"
#include "res/CResLock.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init() && CPropHolder::StartGlobal();
    if (!sStarted) return 0;
    static qorfuzz::CLayoutHost sHost;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);

    gui::CLayout layout(root, gfxGuiLayer(), &sHost);
    if (!(layout.Load() && layout.ChooseConfiguration(480, 320, dtl::vector<gui::CLayout::HStrNS>()))) {
        qorfuzz::Check(layout.GetControlCount() == 0);
        layout.Done();
        return 0;
    }
    gui::CCanvas canvas;
    canvas.Init(nullptr, gfxGuiLayer(), GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(480, 320));
    for (const std::uint32_t key : {12u, 13u, 14u, 15u, 16u, 19u, 40u}) {
        (void)layout.OnKeyPress(key);
        (void)layout.OnKeyRelease(key);
    }
    // A tap, then a drag across the screen both ways.
    (void)layout.OnMousePress(100, 100, 1);
    (void)layout.OnMouseRelease(100, 100);
    (void)layout.OnMousePress(240, 160, 1);
    for (const std::int32_t x : {200, 120, 40, 300, 460}) (void)layout.OnMouseMove(x, 160, 1);
    (void)layout.OnMouseRelease(460, 160);
    for (int tick = 0; tick < 3; ++tick) layout.OnTick();
    for (std::uint32_t i = 0; i < layout.GetControlCount(); ++i) {
        gui::CControl* control = layout.GetControl(i);
        const unsigned selection = control->FindPropertyHandle(gui::CControl::StrId("selectedoption"));
        // Selections a binding or a script could set, inside and outside the
        // widget's options, whole and between two.
        for (const float value : {0.0f, 1.5f, -3.0f, 1000.0f}) {
            if (selection != gui::CControl::kNoProperty) control->SetPropertyTReal(selection, value, true);
            control->OnTick();
            control->Redraw(&canvas);
            (void)control->OnMouseClick(5, 5);
        }
    }
    layout.Done();
    return 0;
}
