// A missed press on a display that is not the layout's size, end to end:
// the whole game headless at 1920 x 1080 (16:9, where the layout is laid
// out 3:2 from the left edge, scaled to the height), a scripted touch where
// no control is, and the usage event at a recording analytics endpoint
// naming the cell of the display's grid the touch fell in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "RecordingHttpServer.h"
#include "Startup/InputScript.h"
#include "game/ControlMetrics.h"
#include "configured_game.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/net/posix/CPosixNet.h"

namespace missed_press_test {
namespace {

using qor::sal::app::sdl::CSdlShell;

constexpr int kW = 1920, kH = 1080;

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct TRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    const qor::test::CRecordingHttpServer* mAnalytics = nullptr;
    std::size_t mWanted = 0;
    std::vector<std::string> mMissed; // the events' bodies naming a missed press
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    run.mPlayer->Feed(frame, shell);
    // The endpoint answers in real time, the game's clock runs by steps.
    usleep(1000);
    run.mMissed.clear();
    for (const auto& record : run.mAnalytics->GetRecords())
        if (Lower(record.mBody).find("\"inputfail\"") != std::string::npos) run.mMissed.push_back(Lower(record.mBody));
    if (run.mMissed.size() >= run.mWanted) shell.Quit();
}

class MissedPress : public communitytest::CConfiguredGameTest {
protected:
    void SetUp() override
    {
        static qor::sal::CPosixNetPlatform sPlatform;
        static qor::sal::CPosixNetBackend sBackend;
        mOldPlatform = qor::sal::CNetPlatform::SetPlatform(&sPlatform);
        mOldBackend = qor::sal::SetSalNetBackend(&sBackend);
        // The platform service's stand-in signs in at once: the outbox's
        // sequence of logins is over before the presses, and nothing holds
        // their events back.
        MakeFolders({communitytest::kOwnBackEndOff,
                     {R"(\.Endpoint\s+"")",
                      ".Endpoint \"http://127.0.0.1:" + std::to_string(mAnalytics.GetPort()) + "/events\""}});
    }
    void TearDown() override
    {
        (void)qor::sal::CNetPlatform::SetPlatform(mOldPlatform);
        (void)qor::sal::SetSalNetBackend(mOldBackend);
        CConfiguredGameTest::TearDown();
    }
    qor::sal::INetPlatform* mOldPlatform = nullptr;
    qor::sal::ISalNetBackend* mOldBackend = nullptr;
    qor::test::CRecordingHttpServer mAnalytics;
};

TEST_F(MissedPress, ATouchOnNoControlNamesTheDisplaysGridCellItFellIn)
{
    // Display pixels, away from every cell's edge. The first lies right of
    // the layout's 3:2 width (units past 960), the second left of the main
    // menu's buttons; the grid's cells are 80 x 67.5 pixels.
    const struct {
        int x, y;
        const char* cell;
    } presses[] = {{1800, 1000, "22,14"}, {100, 700, "1,10"}};
    static_assert(1800 * qor::CControlMetrics::kGridColumns / kW == 22 &&
                  1000 * qor::CControlMetrics::kGridRows / kH == 14);
    std::string script;
    std::uint32_t frame = 8;
    for (const auto& p : presses) {
        // View points are half the pixels.
        script += communitytest::Tap(frame, p.x / 2, p.y / 2);
        frame += 4;
    }
    qorhockey::CInputScriptPlayer player(communitytest::ReadScript(script));
    TRun run;
    run.mPlayer = &player;
    run.mAnalytics = &mAnalytics;
    run.mWanted = sizeof presses / sizeof presses[0];

    ASSERT_EQ(communitytest::RunGame(&OnFrame, &run, kW, kH, 50, 400, "MainMenu"), 0);

    std::vector<std::string> expected;
    for (const auto& p : presses)
        expected.push_back(std::string("{\"category\":\"menu\",\"key\":\"inputfail\",\"value\":\"") + p.cell + "\"}");
    EXPECT_EQ(run.mMissed, expected);
}

} // namespace
} // namespace missed_press_test
