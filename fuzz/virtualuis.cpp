// libFuzzer target: virtual-UI tables, as the game-state description hands
// them to the GUI system. The input is read as a text document when it
// opens with '{' past any comments, else as a binary document with its digest appended; its
// "VirtualUIs" value is handed to the GUI system, then every virtual file is
// resolved under query answers in and out of range, and loaded as a screen
// and as a popup (no resource manager: nothing opens).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "sal/display/CReferenceResolution.h"
#include "FuzzDoc.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/IGameDataProvider.h"
#include "res/CResLock.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

namespace {

class CNumber : public gui::IGameDataProvider {
public:
    HStrNS GetId() const override { return HStrNS("number"); }
    void CreateQuery(gui::CGameDataQuery* query, const res::CResLock&) override { query->mProvider = this; }
    float QueryTReal(const gui::CGameDataQuery*) override { return mValue; }
    float mValue = 0.0f;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    if (size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);
    const res::CResLock table = root.GetType() == res::eDict ? root.DictFind(HStrNS("VirtualUIs")) : root;

    gui::CGameDataManager data;
    CNumber number;
    (void)data.AddProvider(&number);
    // No file is opened here: layouts would have no controls.
    gui::CLayoutCreator layouts(nullptr);
    const qor::sal::CReferenceResolution reference; // no display
    gui::CGuiSystem system(layouts, reference);
    qorfuzz::Check(system.Init(gfxGui(), gfxManager(), nullptr, nullptr, &data));
    const bool taken = system.ParseVirtualGUIs(table);
    // A refused table adds nothing; none ever holds more than the fixed room.
    qorfuzz::Check(taken || system.GetVirtualUICount() == 0);
    qorfuzz::Check(system.GetVirtualUICount() <= gui::CGuiSystem::kMaxVirtualUIs);

    const float answers[] = {0.0f, 1.9f, 7.0f, 8.0f, -1.0f, 1e30f, NAN, INFINITY};
    const std::uint32_t count = table.GetType() == res::eArray ? table.GetCount() : 0;
    for (float answer : answers) {
        number.mValue = answer;
        for (std::uint32_t k = 0; k < count && k < 64; k += 2) {
            const vyn::io::CFileId file = table.ArrayVal(k).AsFile(resFileId());
            (void)system.GetRealGUIFile(file);
            dtl::svector<vyn::io::CFileId> files;
            (void)files.push_back(file);
            (void)files.push_back(file);
            qorfuzz::Check(!system.LoadUI(files, false)); // twice the same file
            (void)system.LoadUI(files.data(), 1, true);
        }
    }
    return 0;
}
