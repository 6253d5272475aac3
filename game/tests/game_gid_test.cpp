// The game's global ids: one interned name each, case-insensitive, counted
// per namespace.
#include <gtest/gtest.h>

#include <set>

#include "GIDs/GameGID.h"
#include "gui/guiGID.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Each id is compared with a hash string built afresh from the id's own text, so the two are equal
// only if both lead to the same interned name.
TEST(GameGid, EveryIdResolvesToItsTextOnceTheManagerStarts)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    // Items are kept as pointers, so ids sharing one interned item take one place in the set.
    std::set<void*> game, widgets;
    for (const qor::TGameGid* id : qor::gGameGidTable) {
        // The length is asserted first because the comparison takes its text from the id itself
        // and would say little about an id without text.
        ASSERT_GT(id->GetLength(), 0u);
        EXPECT_EQ(*id, HStr(id->c_str())) << id->c_str();
        game.insert(id->GetItem());
    }
    for (const qor::TGameGid* id : qor::gui::gGameGuiGidTable) {
        ASSERT_GT(id->GetLength(), 0u);
        EXPECT_EQ(*id, HStr(id->c_str())) << id->c_str();
        widgets.insert(id->GetItem());
    }
    // Adding an id to a table means changing its count here. With 99 game ids and one shared item,
    // the set checked below holds 98.
    EXPECT_EQ(qor::kGameGidCount, 99u);
    EXPECT_EQ(qor::gui::kGameGuiGidCount, 95u);
    // Only "true" and "True" share an item in the game's table; the widget
    // names are all different.
    EXPECT_EQ(game.size(), std::size_t(qor::kGameGidCount - 1));
    EXPECT_EQ(widgets.size(), std::size_t(qor::gui::kGameGuiGidCount));
    EXPECT_EQ(qor::gid_True, qor::gid_true);
    EXPECT_NE(qor::gid_True, qor::gid_False);
}

TEST(GameGid, NamesFollowTheirTexts)
{
    // Here the expected texts are written out, so an id bound to another id's text fails. Several
    // differ from the id's spelling only in case, which the comparison must ignore.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    const struct {
        const qor::TGameGid& id;
        const char* text;
    } cases[] = {
        {qor::gid_CGoalKeeper, "cgoalkeeper"},
        {qor::gid_pause_intro_cam, "PAUSE_INTRO_CAM"},
        {qor::gid_Press, "press"},
        {qor::gid_REPORT_ERROR_CONTINUE, "report_error_continue"},
        {qor::gui::gid_max_rows, "Max_Rows"},
        {qor::gui::gid__visibleoption, "_visibleoption"},
        {qor::gid_DoVrelCreateAccountConfig_Wyndell_ParamError, "DoVrelCreateAccountConfig_Wyndell_ParamError"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, HStr(c.text)) << c.text;
    // Entries are compared by address, which pins the ends of the tables: moving these ids fails
    // even if the texts still match.
    EXPECT_EQ(qor::gGameGidTable[0], &qor::gid_CDefender);
    EXPECT_EQ(qor::gGameGidTable[qor::kGameGidCount - 1], &qor::gid_False);
    EXPECT_EQ(qor::gui::gGameGuiGidTable[qor::gui::kGameGuiGidCount - 1], &qor::gui::gid_lock_file);
}

} // namespace
