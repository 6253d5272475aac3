// libFuzzer target: the game's statistics, table, credits and picture views
// as a UI file describes them, with their layout keys ("stats",
// "button_texts", "images", "fx") whatever they hold, and a hostile table provider whose shape (rows
// held, row and column counts, rank, ragged rows) comes from the input's
// last bytes. Laid out with fixed text metrics and pictures (so the views'
// figures are computed from real sizes), drawn on a recording canvas at
// several page and scroll positions and scroll speeds, dragged both ways, ticked and
// rendered. The input is a text document when it opens with '{' past any
// comments, else a binary document with its digest appended.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzDoc.h"
#include "FuzzLayoutHost.h"
#include "gui/CreditsView.h"
#include "gui/GameWidgets.h"
#include "gui/StatsView.h"
#include "gui/TableView.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CControl.h"
#include "gui/base/CLayout.h"
#include "res/CResLock.h"
#include "sound/SoundManager.h"
#include "sprite_source_fixture.h"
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
        mServices.mSprites = &mSprites;
        (void)gui::RegisterGameWidgets(mFactory, &mServices);
    }

private:
    CSoundManager mSound; // no device: plays nothing
    qor::guitest::CFixedSprites mSprites;
    gui::TGameWidgetServices mServices;
};

// A table whose counts and rank need not agree with the rows it holds.
void Shape(gui::ITableProvider& table, const std::uint8_t* bytes, std::size_t size)
{
    const auto at = [&](std::size_t back) { return size > back ? bytes[size - 1 - back] : std::uint8_t(0); };
    table.mTableRows.clear();
    const unsigned rows = at(0) % 24;
    for (unsigned r = 0; r < rows; ++r) {
        std::vector<gui::ITableProvider::HStrNS> row;
        const unsigned cells = (at(1) + r * 7u) % 6;
        for (unsigned c = 0; c < cells; ++c)
            row.emplace_back(((r + c) % 3 ? "cell" + std::to_string(r * 10 + c) : std::string()).c_str());
        table.mTableRows.push_back(row);
    }
    const std::uint32_t counts[] = {0u, 3u, 0xffffffffu, 101u};
    table.mTableRowCount = counts[at(2) % 4];
    table.mTableColumnCount = at(3) % 2 ? at(3) % 7 : 0xffffffu;
    const std::int32_t ranks[] = {-1, 0, 1, 5, 100, 101, 250, INT32_MAX, INT32_MIN};
    table.mPlayerRank = ranks[at(4) % 9];
    table.mTableChanged = at(5) & 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init() && CPropHolder::StartGlobal();
    if (!sStarted) return 0;
    static CHost sHost;
    static gui::ITableProvider sTable;
    Shape(sTable, bytes, size);
    gui::CTableView::RegisterProvider(gui::CControl::StrId("FuzzTable"), &sTable);
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);

    gui::CLayout layout(root, gfxGuiLayer(), &sHost);
    if (!(layout.Load() && layout.ChooseConfiguration(960, 640, dtl::vector<gui::CLayout::HStrNS>()))) {
        qorfuzz::Check(layout.GetControlCount() == 0);
        layout.Done();
        gui::CTableView::ReleaseProviders();
        return 0;
    }
    qorfuzz::CDrawCounter recorder;
    gui::CCanvas canvas;
    canvas.Init(nullptr, gfxGuiLayer(), GVec2<float>(0, 0), GVec2<float>(0, 0), GVec2<float>(960, 640));
    canvas.SetRecorder(&recorder);
    int time = 0;
    for (std::uint32_t i = 0; i < layout.GetControlCount(); ++i) {
        gui::CControl* control = layout.GetControl(i);
        const unsigned page = control->FindPropertyHandle(gui::CControl::StrId("selectedpage"));
        const unsigned offset = control->FindPropertyHandle(gui::CControl::StrId("offset"));
        const bool credits = dynamic_cast<gui::CCreditsView*>(control) != nullptr;
        for (const float v : {0.5f, 2.5f, -7.5f, 1e6f, 1e30f, -1e30f, NAN, INFINITY}) {
            if (page != gui::CControl::kNoProperty) control->SetPropertyTReal(page, v, true);
            if (offset != gui::CControl::kNoProperty) control->SetPropertyTReal(offset, v, true);
            if (credits) control->SetPropertyTReal(gui::CCreditsView::ePropSpeed, v, true);
            control->Redraw(&canvas);
            (void)control->OnMousePress(20, 20);
            for (const int x : {300, -40, 900}) (void)control->OnMouseMove(x, x / 3);
            (void)control->OnMouseRelease(900, 300);
            (void)control->OnMousePress(25, 30);
            (void)control->OnMouseRelease(25, 30);
            // The provider changes under the view, then leaves.
            sTable.mTableChanged = 1;
            control->OnTick();
            control->OnRender(time += 37);
            control->Redraw(&canvas);
        }
    }
    gui::CTableView::UnregisterProvider(gui::CControl::StrId("FuzzTable"));
    for (std::uint32_t i = 0; i < layout.GetControlCount(); ++i) {
        layout.GetControl(i)->OnTick();
        layout.GetControl(i)->Redraw(&canvas);
    }
    layout.Done();
    return 0;
}
