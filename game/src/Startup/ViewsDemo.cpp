/*
 * Offers a table read from a text document to table views while the module is entered. OnEnter
 * loads the document afresh and only then registers the provider, so a view never finds it through
 * this registration before the load was tried. The table members that LoadTable writes are
 * inherited, and AddViewsDemo only hands a new module to the module manager.
 */
#include "Startup/ViewsDemo.h"

#include <algorithm>

#include "gut/app/services/ProviderServices.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

void CViewsDemoModule::OnEnter()
{
    if (auto* settings = mApp.GetService<qor::CSettings>()) settings->SetDefaultString(HStrNS("demo_goals"), "42");
    (void)LoadTable();
    // Registered even when the load failed; the provider then has no rows, one column and rank -1.
    qor::gui::CTableView::RegisterProvider(HStrNS(kProviderName), this);
}

void CViewsDemoModule::OnLeave() { (void)qor::gui::CTableView::UnregisterProvider(HStrNS(kProviderName)); }

bool CViewsDemoModule::LoadTable()
{
    // The reset comes before any read, so a failed load cannot leave rows from an earlier entry,
    // and the change mark is set on failure too.
    mTableRows.clear();
    mTableRowCount = 0;
    mTableColumnCount = 1;
    mPlayerRank = -1;
    mTableChanged = 1;
    qor::CEngine* engine = mApp.GetEngine();
    const qor::res::CResRef doc = engine ? engine->GetRes(qor::resFileId(kTableFile)) : qor::res::CResRef();
    const qor::res::CResLock root(doc);
    const qor::res::CResLock rows = root.DictFind(HStrNS("rows"));
    if (root.GetType() != qor::res::eDict || rows.GetType() != qor::res::eArray) {
        qor::sal::app::ShellLog("the views' demo table (%s) could not be read", kTableFile);
        return false;
    }
    // Without a "columns" entry the table has one column; an entry of 12 is cut to 8.
    mTableColumnCount = std::min(root.DictFind(HStrNS("columns")).AsUnsigned(1), kMaxColumns);
    mPlayerRank = root.DictFind(HStrNS("rank")).AsInt(-1);
    const unsigned count = std::min(rows.GetCount(), kMaxRows);
    mTableRows.reserve(count);
    for (unsigned r = 0; r < count; ++r) {
        const qor::res::CResLock row = rows.ArrayVal(r);
        auto& cells = mTableRows.emplace_back();
        // A row that is not an array still takes its place, with no cells, so later rows keep
        // their index. Rows are not fitted to mTableColumnCount: with three columns, a row of two
        // entries keeps two cells and a row of ten keeps eight.
        const unsigned n = row.GetType() == qor::res::eArray ? std::min(row.GetCount(), kMaxColumns) : 0u;
        for (unsigned c = 0; c < n; ++c) {
            const qor::res::CResLock cell = row.ArrayVal(c);
            const bool text = cell.GetType() == qor::res::eString || cell.GetType() == qor::res::eId;
            // A cell that is not text becomes an empty string instead of being dropped, which
            // keeps the cells after it in their columns.
            cells.emplace_back(text ? cell.AsChar("") : "");
        }
    }
    return true;
}

bool AddViewsDemo(qor::CGameApp& app)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules) {
        qor::sal::app::ShellLog("the views' demo screen has no table: there is no module manager");
        return false;
    }
    if (modules->AddGameModule(qor::vyn::mem::New<CViewsDemoModule>(app)) == qor::CGameModuleManager::kInvalidId) {
        qor::sal::app::ShellLog("the views' demo screen has no table: its module could not be made");
        return false;
    }
    return true;
}

} // namespace qorhockey
