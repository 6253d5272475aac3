// Start and end of the system layer: what each step finds already running,
// the platform network layer's restart, and the input capabilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sal/DebugLog.h"
#include "sal/NetPlatform.h"
#include "sal/System.h"
#include "sal/input/InputCaps.h"
#include "sal/sys/CriticalSection.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor::sal;
namespace dbg = qor::vyn::dbg;

namespace {

// What runs already, one letter each: C call stack, L default logger,
// S string manager.
std::string Running()
{
    std::string s;
    if (dbg::IsCallStackStarted()) s += 'C';
    if (dbg::IsLoggerAdded(dbg::GetDefaultDebugLogger())) s += 'L';
    if (qor::vyn::CHStrMgr::mHolder.IsStarted()) s += 'S';
    return s;
}

// A network layer that notes what it found at each start and stop.
struct CNoteNet final : INetPlatform {
    std::string notes;
    bool result = true;
    bool Start() override
    {
        notes += "start:" + Running() + " ";
        return result;
    }
    void Stop() override { notes += "stop:" + Running() + " "; }
};

TEST(SysLayerStart, InitStartsEachStepAfterThoseItNeeds)
{
    CNoteNet net;
    INetPlatform* previous = CNetPlatform::SetPlatform(&net);
    EXPECT_TRUE(qor::sal::Init(false, false, 1280, 2));
    EXPECT_EQ(net.notes, "start:CLS ");
    EXPECT_TRUE(CNetPlatform::IsStarted());

    // Starting again restarts the network layer.
    EXPECT_TRUE(CNetPlatform::Init());
    EXPECT_EQ(net.notes, "start:CLS stop:CLS start:CLS ");
    CNetPlatform::End();
    CNetPlatform::End(); // not running: nothing
    EXPECT_EQ(net.notes, "start:CLS stop:CLS start:CLS stop:CLS ");

    net.result = false;
    EXPECT_FALSE(CNetPlatform::Init());
    EXPECT_FALSE(CNetPlatform::IsStarted());
    CNetPlatform::End();
    EXPECT_EQ(net.notes, "start:CLS stop:CLS start:CLS stop:CLS start:CLS ") << "a failed start is not stopped";

    CNetPlatform::SetPlatform(previous);
    dbg::RemoveLogger(dbg::GetDefaultDebugLogger());
    dbg::EndCallStack();
}

// End takes down the string manager, which every interned name of this
// process relies on: it runs in a child process of its own.
TEST(SysLayerStartDeathTest, EndStopsEachStepBeforeThoseItNeeds)
{
    EXPECT_EXIT(
        {
            static CNoteNet net;
            CNetPlatform::SetPlatform(&net);
            qor::sal::Init(true, true, 0, 0);
            net.notes.clear();
            qor::sal::End();
            const bool ok = net.notes == "stop:CLS " && Running().empty() && !CNetPlatform::IsStarted();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SysLayerStart, LoggersAreHeldOnceEachAlongTheirChainNewestFirst)
{
    struct CLine : dbg::CLogger {
        std::string* out;
        char tag;
        bool pass;
        CLine(std::string* o, char t, bool p = true) : out(o), tag(t), pass(p) {}
        CLogger* AddEntry(const TEntry& entry) override
        {
            *out += std::string(1, tag) + entry.mText;
            return pass ? mNext : nullptr;
        }
    };
    std::string out;
    CLine a(&out, 'a'), b(&out, 'b');
    EXPECT_TRUE(dbg::AddLogger(&a));
    EXPECT_TRUE(dbg::AddLogger(&b));
    EXPECT_TRUE(dbg::AddLogger(&a));
    EXPECT_FALSE(dbg::AddLogger(nullptr));
    QOR_LOG(eLibVyn, eLogSystem, "1\n");
    EXPECT_EQ(out, "b1a1");
    dbg::RemoveLogger(&a);
    QOR_LOG(eLibVyn, eLogSystem, "%d", 2);
    EXPECT_EQ(out, "b1a1b2");
    // A logger that answers null stops the entry there.
    CLine stop(&out, 's', false);
    EXPECT_TRUE(dbg::AddLogger(&stop));
    QOR_LOG(eLibVyn, eLogSystem, "3");
    EXPECT_EQ(out, "b1a1b2s3");
    dbg::RemoveLogger(&stop);
    dbg::RemoveLogger(&b);
    EXPECT_FALSE(dbg::IsLoggerAdded(&b));
}

TEST(SysLayerStart, ThePlatformDeclaresAMultiTouchScreenAndSevenKeys)
{
    EXPECT_TRUE(input::IsTouchScreenEnabled());
    EXPECT_TRUE(input::IsMultitouchScreenEnabled());
    const input::EKeyCode* keys = nullptr;
    ASSERT_EQ(input::EnumValidKeys(keys), 7u);
    const std::uint32_t expected[] = {12, 13, 14, 15, 19, 20, 16};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(keys[i], expected[i]);
    EXPECT_EQ(input::TranslateKeyCode(33), 33u);
    sys::EnterCriticalSection();
    sys::LeaveCriticalSection();
}

} // namespace
