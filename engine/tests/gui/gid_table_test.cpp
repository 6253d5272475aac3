// The GUI ids: one interned name per key of the GUI's formats, resolved when
// the string manager starts.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <set>
#include <string>

#include "gui/guiGID.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

namespace g = qor::gui;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

TEST(GuiGid, EveryKeyResolvesToItsOwnName)
{
    // The ids hold nothing until the manager has started, so each test here starts it itself and
    // does not rely on running after the other.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    std::set<void*> items;
    for (const g::TGuiGid* id : g::gGuiGidTable) {
        ASSERT_GT(id->GetLength(), 0u);
        EXPECT_EQ(*id, HStr(id->c_str())) << id->c_str();
        // The set keeps item pointers, so ids sharing one interned item collapse into a single
        // entry: 148 ids with two shared pairs leave 146. Another accidental pair would lower the
        // count and fail below.
        items.insert(id->GetItem());
    }
    EXPECT_EQ(g::kGuiGidCount, 148u);
    // Only "left"/"LEFT" and "right"/"RIGHT" share an item: ids ignore case.
    EXPECT_EQ(items.size(), std::size_t(g::kGuiGidCount - 2));
    EXPECT_EQ(g::gid_left, g::gid_LEFT);
    // Compared without case because the shared item keeps one spelling, which may be either of the
    // two.
    EXPECT_EQ(strcasecmp(g::gid_LEFT.c_str(), "left"), 0);
}

TEST(GuiGid, KeysReadersCompareWith)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    const struct {
        const g::TGuiGid& id;
        const char* text;
    } cases[] = {
        {g::gid_width, "Width"},
        {g::gid_center_hotspot, "center_hotspot"},
        {g::gid_wraparround, "wraparround"},
        {g::gid_RLE565, "rle565"},
        {g::gid_languagecount, "LanguageCount"},
        {g::gid_VirtualUIs, "virtualuis"},
        {g::gid_AutoResetOptions, "AutoResetOptions"},
        {g::gid_data, "DATA"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, HStr(c.text)) << c.text;
    // Pins both ends of the table, so an id put before the first or after the last is noticed.
    EXPECT_EQ(g::gGuiGidTable[0], &g::gid_name);
    EXPECT_EQ(g::gGuiGidTable[g::kGuiGidCount - 1], &g::gid_code_version);
}

} // namespace
