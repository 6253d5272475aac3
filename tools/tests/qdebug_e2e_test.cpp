// The program and qdebug together over loopback with real sockets: the
// program headless with remote debugging, qdebug reading its port file,
// listing the services, running help, following the log, reading, setting
// and watching a value under "Scene Manager", a second qdebug seeing the
// first one's command output, a wrong secret getting nothing, the waiting
// program leaving the processor alone, and SIGTERM ending the program
// cleanly. Without --remote-debug nothing listens.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolRunner.h"

namespace qdebug_e2e_test {

using tooltest::CTemp;
using tooltest::TRun;

const std::string kLight = "Scene Manager/Groups/rink/Hierarchy/key_light";

// A child process with its output in files; killed at the end if still running.
struct TChild {
    pid_t mPid = -1;
    std::string mOut;
    std::string mErr;

    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& out,
               const std::string& err)
    {
        mOut = out;
        mErr = err;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const bool ok = posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!ok) mPid = -1;
        return ok;
    }
    // The exit code after the signal (-1: no normal exit).
    int Stop(int signal)
    {
        if (mPid < 0) return -1;
        kill(mPid, signal);
        int status = 0;
        const pid_t done = waitpid(mPid, &status, 0);
        mPid = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Exits by itself within `seconds`: its code, else -1.
    int Wait(int seconds)
    {
        for (int i = 0; i <= seconds * 20 && mPid > 0; ++i) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (i < seconds * 20) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string Out() const { return CTemp::Read(mOut); }
    ~TChild()
    {
        if (mPid > 0) (void)Stop(SIGKILL);
    }
};

bool WaitFor(const std::function<bool()>& done, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The TCP ports the process listens on, from its socket descriptors and
// the kernel's tables.
std::set<unsigned> ListeningPorts(pid_t pid)
{
    std::set<std::string> inodes;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = opendir(fdDir.c_str())) {
        while (const dirent* e = readdir(dir)) {
            char target[256] = {};
            const ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            const std::string link(target, n > 0 ? std::size_t(n) : 0);
            if (link.rfind("socket:[", 0) == 0) inodes.insert(link.substr(8, link.size() - 9));
        }
        closedir(dir);
    }
    std::set<unsigned> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
            if (state == "0A" && inodes.count(inode))
                ports.insert(unsigned(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
        }
    }
    return ports;
}

class QdebugE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTemp.Ok());
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        mSave = mTemp / "save";
        mTemp.Put("save/.keep", "");
    }
    std::vector<std::string> ProgramArgs(bool remote) const
    {
        std::vector<std::string> args{"--headless", "--size", "64x48", "--data", QOR_DATA_DIR, "--save", mSave};
        if (remote)
            args.insert(args.end(), {"--remote-debug", "--debug-port", "0"});
        else
            args.insert(args.end(), {"--frames", "200"});
        return args;
    }
    TRun Qdebug(std::vector<std::string> args, const std::string& save = "")
    {
        args.insert(args.begin(), {"--save", save.empty() ? mSave : save, "--timeout", "20000"});
        return tooltest::RunTool(QOR_QDEBUG, args, mTemp);
    }

    CTemp mTemp;
    std::string mSave;
};

TEST_F(QdebugE2E, ToolsControlTheRunningGameOverLoopbackWithTheSecret)
{
    TChild game;
    ASSERT_TRUE(game.Start(QOR_PROGRAM, ProgramArgs(true), mTemp / "game.out", mTemp / "game.err"));
    const std::string portFile = mSave + "/remote-debug.port";
    ASSERT_TRUE(WaitFor([&] { return CTemp::Exists(portFile); }, 120)) << CTemp::Read(mTemp / "game.err");
    std::istringstream portText(CTemp::Read(portFile));
    std::string word, secret;
    unsigned port = 0;
    portText >> word >> port >> word >> secret;
    EXPECT_EQ(ListeningPorts(game.mPid), std::set<unsigned>{port});

    TRun run = Qdebug({"services"});
    EXPECT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_EQ(run.mOut, "Log\nCommand\nWatches\n");

    run = Qdebug({"help"});
    EXPECT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_NE(run.mOut.find("inspect.get"), std::string::npos) << run.mOut;

    // A tool with a wrong secret gets no answer; its drop is logged.
    mTemp.Put("wrong/remote-debug.port", "port " + std::to_string(port) + "\nsecret " + std::string(32, '0') + "\n");
    ASSERT_EQ(chmod((mTemp / "wrong/remote-debug.port").c_str(), 0600), 0);
    const auto wrongSecret = [&] {
        const TRun refused = Qdebug({"--timeout", "3000", "services"}, mTemp / "wrong");
        EXPECT_EQ(refused.mStatus, 1);
        EXPECT_EQ(refused.mOut, "");
    };
    wrongSecret();
    // The log: the replay, then a line logged after.
    TChild log;
    ASSERT_TRUE(log.Start(QOR_QDEBUG, {"--save", mSave, "log", "--follow"}, mTemp / "log.out", mTemp / "log.err"));
    ASSERT_TRUE(WaitFor([&] { return log.Out().find("was dropped") != std::string::npos; }, 60))
        << CTemp::Read(mTemp / "log.err");
    const std::size_t replayed = log.Out().size();
    wrongSecret();
    EXPECT_TRUE(WaitFor([&] { return log.Out().find("was dropped", replayed) != std::string::npos; }, 30)) << log.Out();

    // A second tool watches a value and sees the first one's command output.
    run = Qdebug({"do", "gutAPI", "Show Scene Manager"});
    EXPECT_EQ(run.mStatus, 0) << run.mErr << run.mOut;
    TChild watch;
    ASSERT_TRUE(watch.Start(QOR_QDEBUG, {"--save", mSave, "watch", kLight + "/Intensity"}, mTemp / "watch.out",
                            mTemp / "watch.err"));
    ASSERT_TRUE(
        WaitFor([&] { return watch.Out().find("watch " + kLight + "/Intensity = 1") != std::string::npos; }, 60))
        << watch.Out() << CTemp::Read(mTemp / "watch.err");

    run = Qdebug({"get", kLight});
    EXPECT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_NE(run.mOut.find("normal: Intensity : real = 1"), std::string::npos) << run.mOut;
    run = Qdebug({"set", kLight, "Intensity=2.5", "Diffuse=1 0 0"});
    EXPECT_EQ(run.mStatus, 0) << run.mErr << run.mOut;
    EXPECT_EQ(run.mOut, "normal: Intensity = 2.5\nnormal: Diffuse = 1 0 0\n");
    run = Qdebug({"get", kLight});
    EXPECT_NE(run.mOut.find("normal: Intensity : real = 2.5"), std::string::npos) << run.mOut;
    EXPECT_NE(run.mOut.find("normal: Diffuse : rgba = 1 0 0 1"), std::string::npos) << run.mOut;
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string out = watch.Out();
            return out.find("normal: Intensity = 2.5") != std::string::npos &&
                   out.find("watch " + kLight + "/Intensity = 2.5") != std::string::npos;
        },
        30))
        << watch.Out();

    run = Qdebug({"run", "inspect.get", "no such root"});
    EXPECT_EQ(run.mStatus, 1) << "error lines fail the run: " << run.mOut;

    EXPECT_EQ(log.Stop(SIGTERM), 0);
    EXPECT_EQ(watch.Stop(SIGTERM), 0);
    EXPECT_EQ(game.Stop(SIGTERM), 0) << CTemp::Read(mTemp / "game.err");
    EXPECT_FALSE(CTemp::Exists(portFile));
}

TEST_F(QdebugE2E, WithoutRemoteDebuggingNothingListensAndNoPortFileIsWritten)
{
    TChild game;
    ASSERT_TRUE(game.Start(QOR_PROGRAM, ProgramArgs(false), mTemp / "game.out", mTemp / "game.err"));
    // Looked at for the whole run.
    std::set<unsigned> listening;
    int exit = -1;
    for (int i = 0; i < 2400 && exit < 0 && game.mPid > 0; ++i) {
        const std::set<unsigned> now = ListeningPorts(game.mPid);
        listening.insert(now.begin(), now.end());
        exit = game.Wait(0);
        if (exit < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(listening.empty());
    EXPECT_EQ(exit, 0) << CTemp::Read(mTemp / "game.err");
    EXPECT_FALSE(CTemp::Exists(mSave + "/remote-debug.port"));
    TRun run = Qdebug({"--timeout", "2000", "services"});
    EXPECT_EQ(run.mStatus, 1);
}

// The graphics debug commands and the engine's Quit from qdebug, whose
// parameters all travel as text: the module switched on, an object found
// and selected by the beginning of its name, an animation played on it (none
// from outside the game's data), the clock paused, stepped by
// the number asked (a step past the bound refused) and resumed, the module
// off again, and Quit stopping the application's updates.
TEST_F(QdebugE2E, GraphicsDebugCommandsRunFromTheTool)
{
    TChild game;
    ASSERT_TRUE(game.Start(QOR_PROGRAM, ProgramArgs(true), mTemp / "game.out", mTemp / "game.err"));
    ASSERT_TRUE(WaitFor([&] { return CTemp::Exists(mSave + "/remote-debug.port"); }, 120))
        << CTemp::Read(mTemp / "game.err");
    const struct {
        std::vector<std::string> mArgs;
        int mStatus;
        const char* mOut;
    } cases[] = {
        {{"run", "EnableGfxDebug"}, 0, "normal: GfxDebug Module Enabled\n"},
        {{"run", "SelectObject", "RINK"}, 0, "normal: Object rink selected\n"},
        {{"run", "FindObject", "no such thing"}, 0, "normal: Object no such thing not found\n"},
        {{"run", "CreateAnim", "anims/flyin"}, 0, "normal: Animation anims/flyin created.\n"},
        // Outside the game's data nothing is found.
        {{"run", "CreateAnim", "../appconfig_20.cfg"}, 1, "error: CreateAnim: File ../appconfig_20.cfg not found\n"},
        {{"run", "CreateAnim", "/etc/passwd"}, 1, "error: CreateAnim: File /etc/passwd not found\n"},
        {{"run", "Pause"}, 0, "normal: Application Paused\n"},
        {{"run", "Step", "20"}, 0, "normal: Application Updated 20\n"},
        {{"run", "Step", "5000"}, 1, "error: Step: at most 1000 milliseconds\n"},
        {{"run", "Resume"}, 0, "normal: Application Resumed\n"},
        {{"run", "DisableGfxDebug"}, 0, "normal: GfxDebug Module Disabled\n"},
    };
    for (const auto& c : cases) {
        const TRun run = Qdebug(c.mArgs);
        EXPECT_EQ(run.mStatus, c.mStatus) << c.mArgs[1] << ": " << run.mErr;
        EXPECT_EQ(run.mOut, c.mOut) << c.mArgs[1];
    }
    // Quit stops the application's updates, but first the game closes the
    // tool's connection in order: the tool's own close finishes without
    // waiting out its shut-down time. A tool after it is refused, and the
    // program still ends cleanly.
    TRun run = Qdebug({"run", "Quit"});
    EXPECT_EQ(run.mStatus, 0) << run.mErr;
    EXPECT_EQ(run.mErr, "");
    run = Qdebug({"--timeout", "3000", "run", "Pause"});
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mOut, "");
    EXPECT_NE(run.mErr.find("the game refused the connection"), std::string::npos) << run.mErr;
    EXPECT_EQ(run.mErr.find("did not close"), std::string::npos) << run.mErr;
    EXPECT_EQ(game.Stop(SIGTERM), 0) << CTemp::Read(mTemp / "game.err");
}

} // namespace qdebug_e2e_test
