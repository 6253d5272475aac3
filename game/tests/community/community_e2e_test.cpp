// The community outbox end to end: the whole game headless, its platform
// game service the stand-in over its file in the save folder, its own back
// end a qcommunityd this test starts on loopback, its analytics endpoint a
// recording HTTP server of the test's own. Three runs share one save
// folder: the first logs both communities in (creating the account on the
// fresh install), reports scores, reads a leaderboard back and sends menu
// presses as analytics events; the second runs with the back end down and
// leaves its score waiting in "settings.dat"; the third, with the back end
// up again, restores and delivers it. The presses are a player's, made by an
// input script on the menus' buttons.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CommunityServerProcess.h"
#include "RecordingHttpServer.h"
#include "Startup/CommunityStartup.h"
#include "Startup/InputScript.h"
#include "game/StuffToBeSentManager.h"
#include "configured_game.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/app/GameApp.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/platform/DeviceQueries.h"
#include "sal/platform/Folders.h"
#include "vyn/app/IApplication.h"

namespace community_e2e_test {
namespace {

using qor::sal::app::sdl::CSdlShell;
using Outbox = qor::CStuffToBeSentManager;
using HStr = Outbox::HStrNS;
namespace fs = std::filesystem;

constexpr std::uint32_t kStepMs = 50;
// At most two minutes of frames of the shell's clock per run; the network
// runs in real time meanwhile (each frame also sleeps a little).
constexpr std::uint32_t kMostFrames = 2400;
// The outbox's pause after an error answer, five frames: the game service's
// stand-in refuses the friends' boards, which the outbox tries a bounded
// number of times before it gives them up, pausing after each refusal.
constexpr std::uint32_t kBackOffMs = 250;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What a run's frame hook does and saw.
struct TRun {
    // Each frame until it answers true (then the run quits).
    bool (*mStep)(TRun& run, Outbox& outbox) = nullptr;
    // The run's input script, played from its first frame; the analytics
    // endpoint's records, which the step may wait for.
    const char* mScript = "";
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    const qor::test::CRecordingHttpServer* mAnalytics = nullptr;
    std::uint32_t mFrame = 0;
    int mPhase = 0;
    bool mDone = false;
    Outbox::ELoginState mOwnLogin = Outbox::kNotStarted;
    Outbox::ELoginState mServiceLogin = Outbox::kNotStarted;
    std::int64_t mHeldScore = -1;
    std::uint32_t mHeldRows = 0;
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    run.mFrame = frame;
    if (run.mPlayer) run.mPlayer->Feed(frame, shell);
    // The back end's sockets run in real time, the game's clock by steps.
    usleep(1000);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    Outbox* outbox = app ? qorhockey::FindOutbox(*app) : nullptr;
    if (!outbox || run.mDone) return;
    outbox->SetBackOffMs(kBackOffMs);
    run.mOwnLogin = outbox->GetLoginState(true);
    if (std::getenv("QOR_E2E_TRACE") && frame % 20 == 0) {
        std::string queues;
        for (std::uint32_t q = 0; q < Outbox::kQueueCount; ++q) {
            const auto* item = outbox->GetQueueItem(static_cast<Outbox::EQueue>(q), 0);
            queues += " " + std::to_string(outbox->GetQueueSize(static_cast<Outbox::EQueue>(q))) + ":" +
                      (item ? item->GetType() : "-");
        }
        auto* settings = app->GetService<qor::CSettings>();
        std::fprintf(stderr, "frame %u send %d backoff %u logins %d %d%s [%s %s]\n", frame, int(outbox->GetSendState()),
                     outbox->GetBackOff(), int(outbox->GetLoginState(false)), int(outbox->GetLoginState(true)),
                     queues.c_str(), settings ? settings->GetString(HStr("Community_NotificationType")) : "",
                     settings ? settings->GetString(HStr("Community_NotificationText")) : "");
    }
    run.mServiceLogin = outbox->GetLoginState(false);
    if (run.mStep(run, *outbox)) {
        run.mDone = true;
        shell.Quit();
    }
}

// Nothing waits before the scores: the logins, nick changes and
// leaderboard items are all answered (an item leaves its queue with its
// answer). Achievement reports, served after them, may still be going.
bool Settled(const Outbox& outbox)
{
    return outbox.GetQueueSize(Outbox::kLoginQueue) + outbox.GetQueueSize(Outbox::kNickQueue) +
               outbox.GetQueueSize(Outbox::kLeaderboardQueue) ==
           0;
}

bool BothLoggedIn(const Outbox& outbox)
{
    return outbox.GetLoginState(true) == Outbox::kLoggedIn && outbox.GetLoginState(false) == Outbox::kLoggedIn;
}

// Scores as the game modes queue them after a challenge: one report per
// community, each under its own id of the board.
void QueueScore(Outbox& outbox, std::uint32_t challenge, const char* score)
{
    qor::IModeOutbox& modes = outbox;
    for (const bool own : {true, false})
        modes.QueueLeaderboardReport(outbox.GetLeaderboardName(qor::ELeaderboardType::Challenge, challenge, 0, own),
                                     score, own);
}

class CommunityE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/qorhockey_community_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        mRoot = name;
        fs::create_directories(mRoot / "save");
        fs::create_directories(mRoot / "server");
        // The platform network over POSIX sockets, as the program's main
        // sets it before the shell starts.
        static qor::sal::CPosixNetPlatform sPlatform;
        static qor::sal::CPosixNetBackend sBackend;
        mOldPlatform = qor::sal::CNetPlatform::SetPlatform(&sPlatform);
        mOldBackend = qor::sal::SetSalNetBackend(&sBackend);
        ASSERT_TRUE(mServer.Start(ServerArgs(0)));
        mPort = mServer.Port();
        // The built data, with a configuration that names this test's back
        // end and analytics endpoint.
        const std::vector<communitytest::TConfigEdit> edits = {
            {R"(\.serverport\s+7461)", ".serverport " + std::to_string(mPort)},
            {R"(\.Endpoint\s+"")",
             ".Endpoint \"http://127.0.0.1:" + std::to_string(mAnalytics.GetPort()) + "/events\""}};
        ASSERT_EQ(communitytest::MakeReadFolder(mRoot / "read", QOR_TEST_DATA_DIR, edits), "")
            << "the configuration lacks the text";
        ASSERT_TRUE(qor::sal::SetAppReadPath((mRoot.string() + "/read/").c_str()));
        ASSERT_TRUE(qor::sal::SetAppWritePath((mRoot.string() + "/save/").c_str()));
        qor::sal::ResetDeviceId();
        qor::sal::ResetInstallSecret();
    }
    void TearDown() override
    {
        mServer.Kill();
        (void)qor::sal::CNetPlatform::SetPlatform(mOldPlatform);
        (void)qor::sal::SetSalNetBackend(mOldBackend);
        EXPECT_TRUE(qor::sal::SetAppReadPath(nullptr));
        EXPECT_TRUE(qor::sal::SetAppWritePath(nullptr));
        qor::sal::ResetDeviceId();
        qor::sal::ResetInstallSecret();
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }
    std::vector<std::string> ServerArgs(std::uint16_t port) const
    {
        return communitytest::TestServerArgs((mRoot / "server" / "community.db").string(), port);
    }
    // One headless run of the game until `run` is done or the frames run out.
    int Run(TRun& run)
    {
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(run.mScript, std::strlen(run.mScript), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        run.mPlayer = &player;
        run.mAnalytics = &mAnalytics;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        qor::sal::app::sdl::TShellOptions options;
        options.mHeadless = true;
        options.mStepMs = kStepMs;
        options.mFrames = kMostFrames;
        // Nothing of a frame's picture is looked at.
        options.mDrawWritten = true;
        // The size the front end is laid out for: the script touches points, two pixels each.
        options.mWidth = 960;
        options.mHeight = 640;
        std::vector<std::string> args = {"qorhockey", "--state", "TitleMenu"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int code = shell.Run(static_cast<int>(args.size()), argv.data(), options);
        run.mPlayer = nullptr;
        return code;
    }

    fs::path mRoot;
    qor::sal::INetPlatform* mOldPlatform = nullptr;
    qor::sal::ISalNetBackend* mOldBackend = nullptr;
    communitytest::CServerProcess mServer;
    std::uint16_t mPort = 0;
    qor::test::CRecordingHttpServer mAnalytics;
};

TEST_F(CommunityE2E, ScoresAndPressesReachTheCommunitiesAndReportsWaitOfflineAcrossRuns)
{
    // ---- First run: logins, scores, a leaderboard read back, presses ----
    // The title (a key), then PLAY on the main menu and CHALLENGE on the
    // game modes: two presses on buttons.
    TRun first;
    first.mScript = "60 key down ok\n"
                    "61 key up ok\n"
                    "75 touch began 0 240 101\n"
                    "76 touch ended 0 240 101\n"
                    "110 touch began 0 82 116\n"
                    "111 touch ended 0 82 116\n";
    first.mStep = [](TRun& run, Outbox& outbox) {
        switch (run.mPhase) {
        case 0:
            if (!BothLoggedIn(outbox) || !Settled(outbox)) return false;
            QueueScore(outbox, 0, "4321");
            run.mPhase = 1;
            return false;
        case 1:
            if (!Settled(outbox)) return false;
            outbox.QueueLeaderboardRequest(Outbox::kChallenge, 1, 0);
            run.mPhase = 2;
            return false;
        case 2:
            if (!Settled(outbox) || !outbox.ExistsLeaderboard(Outbox::kChallenge, 1, 0, true)) return false;
            run.mHeldScore = outbox.GetPlayerScore(Outbox::kChallenge, 1, 0, true);
            run.mHeldRows = outbox.GetLeaderboardRowsCount(Outbox::kChallenge, 1, 0, true);
            run.mPhase = 3;
            return false;
        default:
            // The presses made and their four events at the endpoint.
            return run.mFrame > 111 && outbox.GetQueueSize(Outbox::kMetricQueue) == 0 &&
                   run.mAnalytics->GetRecords().size() >= 4;
        }
    };
    ASSERT_EQ(Run(first), 0);
    std::string seen;
    for (const auto& record : mAnalytics.GetRecords()) seen += record.mBody + "\n";
    ASSERT_TRUE(first.mDone) << "events " << seen << "phase " << first.mPhase << " own back end " << first.mOwnLogin
                             << " game service " << first.mServiceLogin << " after " << first.mFrame << " frames";
    EXPECT_EQ(first.mHeldScore, 4321);
    EXPECT_GE(first.mHeldRows, 1u);
    // The presses arrived in order, one JSON event each.
    std::vector<std::string> bodies;
    for (const auto& record : mAnalytics.GetRecords()) {
        EXPECT_EQ(record.mMethod, "POST");
        EXPECT_EQ(record.mPath, "/events");
        bodies.push_back(record.mBody);
    }
    // (Event texts keep the spelling the game first used for each name:
    // compared without case.)
    std::string events;
    for (const std::string& body : bodies) events += Lower(body) + "\n";
    EXPECT_EQ(events, "{\"category\":\"menu\",\"key\":\"viewed\",\"value\":\"na\"}\n"
                      "{\"category\":\"menu\",\"key\":\"button\",\"value\":\"play\"}\n"
                      "{\"category\":\"menu\",\"key\":\"viewed\",\"value\":\"na\"}\n"
                      "{\"category\":\"menu\",\"key\":\"button\",\"value\":\"challenge\"}\n");

    // ---- Second run: the back end is down; the score waits -------------
    ASSERT_EQ(mServer.Stop(), 0);
    TRun second;
    second.mStep = [](TRun& run, Outbox& outbox) {
        // The game service logs in; the own back end's login keeps failing.
        if (run.mPhase == 0) {
            if (outbox.GetLoginState(false) != Outbox::kLoggedIn) return false;
            QueueScore(outbox, 1, "777");
            run.mPhase = 1;
            return false;
        }
        // Long enough for the score to have been tried.
        return ++run.mPhase > 100;
    };
    ASSERT_EQ(Run(second), 0);
    ASSERT_TRUE(second.mDone) << "own back end " << second.mOwnLogin << " after " << second.mFrame << " frames";
    const fs::path saved = mRoot / "save" / "settings.dat";
    // Ids are stored in lower case.
    const std::string bytes = Lower(Slurp(saved));
    EXPECT_NE(bytes.find("stufftobesentmanager"), std::string::npos);
    EXPECT_NE(bytes.find("zf_check_2_rookie"), std::string::npos) << "the waiting score is in the saved data";
    // Saved through a temporary file: none is left beside it.
    for (const fs::directory_entry& entry : fs::directory_iterator(mRoot / "save"))
        EXPECT_EQ(entry.path().filename().string().find("settings.dat."), std::string::npos) << entry.path();

    // ---- Third run: the back end is up again; the score is delivered ---
    ASSERT_TRUE(mServer.Start(ServerArgs(mPort)));
    TRun third;
    third.mStep = [](TRun& run, Outbox& outbox) {
        if (run.mPhase == 0) {
            if (!BothLoggedIn(outbox) || !Settled(outbox) || !outbox.IsRestored()) return false;
            outbox.QueueLeaderboardRequest(Outbox::kChallenge, 2, 0);
            run.mPhase = 1;
            return false;
        }
        if (!Settled(outbox) || !outbox.ExistsLeaderboard(Outbox::kChallenge, 2, 0, true)) return false;
        run.mHeldScore = outbox.GetPlayerScore(Outbox::kChallenge, 2, 0, true);
        return true;
    };
    ASSERT_EQ(Run(third), 0);
    ASSERT_TRUE(third.mDone) << "phase " << third.mPhase << " own back end " << third.mOwnLogin << " after "
                             << third.mFrame << " frames";
    EXPECT_EQ(third.mHeldScore, 777);
}

} // namespace
} // namespace community_e2e_test
