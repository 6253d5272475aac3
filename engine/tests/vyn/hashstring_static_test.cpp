// Names declared as namespace-scope constants (global ids).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vyn/strings/CHStrMgr.h"
#include "vyn/strings/HashString.h"
#include "vyn/vynGID.h"

namespace qor::vyn::test {

extern StaticHashString<CHStrMgrNS> gid_HOCKEYPUCK; // the other module
StaticHashString<CHStrMgrNS> gid_HockeyPuck("HockeyPuck");

// A name built during static initialisation starts the manager; statics
// defined after it (constructed later in this module) resolve at once.
HashString<CHStrMgrNS> gEarlyName("EarlyName");
StaticHashString<CHStrMgrNS> gid_EARLYNAME("EARLYNAME");
StaticHashString<CHStrMgrNS> gid_LongKey("A_Static_Key_Longer_Than_Thirty_Two_Chars");

} // namespace qor::vyn::test

namespace {

using qor::vyn::CHStrMgr;
using qor::vyn::CHStrMgrNS;
using NS = qor::vyn::HashString<CHStrMgrNS>;
namespace t = qor::vyn::test;
namespace v = qor::vyn;

TEST(StaticHashString, ModulesShareOneItemWhateverTheirOrder)
{
    ASSERT_TRUE(CHStrMgr::mHolder.Init());
    EXPECT_EQ(t::gid_HockeyPuck, t::gid_HOCKEYPUCK);
    EXPECT_EQ(t::gid_HockeyPuck, NS("hockeypuck"));
    EXPECT_STRCASEEQ(t::gid_HockeyPuck.c_str(), "hockeypuck");
    EXPECT_EQ(t::gid_EARLYNAME, t::gEarlyName);
    EXPECT_STREQ(t::gid_EARLYNAME.c_str(), "EarlyName");
    EXPECT_STREQ(t::gid_LongKey.c_str(), "A_Static_Key_Longer_Than_Thirty_Two_Chars");
    EXPECT_EQ(t::gid_LongKey.GetItem()->mStatic, 1);
    EXPECT_TRUE(CHStrMgr::mHolder.CheckItems());
}

TEST(StaticHashString, StaticNamesAreNeverFreed)
{
    ASSERT_TRUE(CHStrMgr::mHolder.Init());
    CHStrMgr::TItem* item = t::gid_LongKey.GetItem();
    {
        NS a("a_static_key_longer_than_thirty_two_chars");
        EXPECT_EQ(a.GetItem(), item);
    }
    EXPECT_EQ(CHStrMgr::mHolder.FindItem("A_STATIC_KEY_LONGER_THAN_THIRTY_TWO_CHARS", false), item);
}

TEST(StaticHashString, RuntimeCoreIdsResolve)
{
    ASSERT_TRUE(CHStrMgr::mHolder.Init());
    const struct {
        const v::StaticHashString<CHStrMgrNS>& id;
        const char* text;
    } cases[] = {{v::gid_Name, "Name"},
                 {v::gid__OnControllerAdd, "_OnControllerAdd"},
                 {v::gid_ShowProfiller, "ShowProfiller"},
                 {v::gid_Left, "Left"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(c.id.c_str(), c.text);
        EXPECT_EQ(c.id, NS(c.text));
    }
}

// Shut-down drops every pooled name; a later start resolves the statics again.
// Runs in a child process so that the rest of the suite keeps its names.
int EndAndRestart()
{
    CHStrMgr& mgr = CHStrMgr::mHolder;
    if (!mgr.Init()) return 10;
    NS survivor("kept_across_end");
    {
        NS gone("dropped_before_end");
    }
    mgr.End();
    if (mgr.IsStarted()) return 11;
    if (mgr.CountItems() != 2) return 12; // only the null items
    // A static constructed while the manager is stopped reads as the empty
    // name until the next start resolves it.
    static v::StaticHashString<CHStrMgrNS> lateKey("LateKey");
    if (lateKey.GetLength() != 0 || lateKey != NS()) return 13;
    if (!mgr.Init()) return 14;
    if (lateKey != NS("latekey") || std::strcmp(lateKey.c_str(), "LateKey") != 0) return 18;
    if (v::gid_Name != NS("NAME") || t::gid_HockeyPuck != NS("HOCKEYpuck")) return 15;
    if (mgr.FindItem("kept_across_end", false)) return 16;
    if (!mgr.CheckItems()) return 17;
    mgr.End();
    // A handle that outlived the shut-down is released without touching anything.
    survivor = NS();
    return 0;
}

TEST(StaticHashStringDeathTest, EndDropsNamesAndInitResolvesStaticsAgain)
{
    EXPECT_EXIT(std::exit(EndAndRestart()), ::testing::ExitedWithCode(0), "");
}

} // namespace
