// The graphics ids: one interned name per key, resolved when the string
// manager starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "gal/galGID.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

namespace g = qor::gal;
using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

TEST(GalGid, EveryKeyResolvesToItsOwnName)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    std::set<void*> items;
    for (const g::TGalGid* id : g::gGalGidTable) {
        ASSERT_GT(id->GetLength(), 0u);
        EXPECT_EQ(*id, HStr(id->c_str())) << id->c_str();
        items.insert(id->GetItem());
    }
    // No two keys share a name, even ignoring letter case.
    EXPECT_EQ(items.size(), std::size_t(g::kGalGidCount));
}

TEST(GalGid, KeysReadersCompareWith)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    const struct {
        const g::TGalGid& id;
        const char* text;
    } cases[] = {
        {g::gid_Format, "Format"},           {g::gid_Vertex_Arrays, "Vertex_Arrays"},
        {g::gid_DepthFunc, "DepthFunc"},     {g::gid_Incr_Wrap, "INCR_WRAP"},
        {g::gid_R8G8B8A8, "r8g8b8a8"},       {g::gid_PVRTC_RGBA4, "PVRTC_RGBA4"},
        {g::gid_GuiShader, "GuiShader"},     {g::gid_DiffuseOpaque, "DiffuseOpaque"},
        {g::gid_Programable, "Programable"}, {g::gid_SH8, "SH8"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, HStr(c.text)) << c.text;
    // The first and last keys of the table, in definition order.
    EXPECT_EQ(g::gGalGidTable[0], &g::gid_Format);
    EXPECT_EQ(g::gGalGidTable[g::kGalGidCount - 1], &g::gid_Programable);
}

// Before the string manager starts a key holds the shared null item, equal
// to the empty name and to no resolved name; the start resolves it.
int BeforeAndAfterStart()
{
    qor::vyn::CHStrMgr& mgr = qor::vyn::CHStrMgr::mHolder;
    if (mgr.IsStarted()) return 10; // nothing in this program starts it early
    if (g::gid_DepthFunc != HStr()) return 11;
    if (g::gid_DepthFunc != g::gid_BlendMode) return 12; // both the null item
    if (!mgr.Init()) return 13;
    if (g::gid_DepthFunc == g::gid_BlendMode) return 14;
    if (g::gid_DepthFunc != HStr("depthfunc")) return 15;
    if (std::strcmp(g::gid_DepthFunc.c_str(), "DepthFunc") != 0) return 16;
    mgr.End();
    return 0;
}

TEST(GalGidDeathTest, KeysResolveWhenTheManagerStarts)
{
    // A fresh process, so that no earlier test has started the manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(BeforeAndAfterStart()), ::testing::ExitedWithCode(0), "");
}

} // namespace
