// The debug services of the whole program, headless, on a manager that
// records what they send, with a client subscribed to each: the game's log
// as "LogLine" records read back by the independent decoder in tools/,
// remote commands over the program's own roots, and the log file in the
// save folder rotating at its bound.
#include <gtest/gtest.h>

#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dbg_fixture.h"
#include "gut/app/GameApp.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"

namespace debug_services_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;
using qortest::CRecordingMgr;
using qortest::TSentMsg;

// Shared by the frame hook, which fills it, and the test, which reads it afterwards. The address
// of mClient is the client's identity: the same pointer connects, subscribes and sends requests.
struct TRun {
    CRecordingMgr mMgr;
    int mClient = 0;
    bool mUp = false;
    // Output lines of each command, in the order asked.
    std::vector<std::vector<std::string>> mOutputs;
    // Line number of the QOR_LOG call in OnFrame, compared with the one in the decoded record.
    int mLoggedLine = 0;
};

// Sends one request and gathers the text of the "CommandOutput" messages it caused. It clears
// everything recorded before, so whatever a caller still needs must be copied first. The answer is
// read straight after Deliver, so it has to be sent within that call.
std::vector<std::string> Command(TRun& run, const std::string& request)
{
    run.mMgr.mSent.clear();
    EXPECT_TRUE(run.mMgr.Deliver("RemoteCommand", &run.mClient, request)) << request;
    std::vector<std::string> out;
    for (const TSentMsg& msg : run.mMgr.Sent("CommandOutput"))
        for (const auto& line : msg.mLines) out.push_back(line.second);
    return out;
}

// Three stages on successive frames: 2 puts the services on the recording manager and subscribes
// the client, 3 logs one line and runs the commands, 4 fills the log file. Frame 3 relies on the
// subscriptions made in frame 2.
void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    if (frame == 2) {
        // The services again, in the start-up's order, on the recording manager.
        qor::vyn::dbg::CDebugServices& services = app->GetDebugServices();
        // The factory hands back the manager that lives in the run rather than making one. It must
        // be set before Init for the services to come up on it.
        services.SetMgrFactory([](void* mgr) -> qor::vyn::dbg::CDebugMgr* { return static_cast<CRecordingMgr*>(mgr); },
                               &run.mMgr);
        run.mUp = services.Init(app) == 1;
        run.mMgr.Connect(&run.mClient);
        for (const char* name : {"Log", "Command", "Watches"})
            EXPECT_TRUE(run.mMgr.SuscribeClient(qortest::HStrNS(name), &run.mClient)) << name;
    }
    if (frame == 3) {
        // The + 1 names the very next line, so the QOR_LOG call must stay directly below with
        // nothing put between them.
        run.mLoggedLine = __LINE__ + 1;
        QOR_LOG(eLibApplication, eLogWarning, "e2e: caf\xc3\xa9 %d", 7);
        // Copied now, because the first call to Command clears the manager's records.
        std::vector<TSentMsg> logged = run.mMgr.Sent("LogLine");
        // The test finds these outputs by position, 0 for help to 5 for Resume, so a new command
        // belongs at the end.
        run.mOutputs.push_back(Command(run, "{ .Command help }"));
        run.mOutputs.push_back(Command(run, "{ .Command \"inspect.roots\" }"));
        run.mOutputs.push_back(Command(run, "{ .Command \"inspect.do\" .Params [ \"gutAPI\" \"ShowGameStates\" ] }"));
        run.mOutputs.push_back(Command(run, "{ .Command \"inspect.get\" .Params [ \"GameStates\" ] }"));
        run.mOutputs.push_back(Command(run, "{ .Command \"inspect.do\" .Params [ \"gutAPI\" \"Pause\" ] }"));
        // Checked within the same frame: the pause must hold as soon as the command returns, and
        // Resume must lift it just as directly.
        EXPECT_TRUE(app->GetScheduler().IsTimePaused());
        run.mOutputs.push_back(Command(run, "{ .Command \"inspect.do\" .Params [ \"gutAPI\" \"Resume\" ] }"));
        EXPECT_FALSE(app->GetScheduler().IsTimePaused());
        // The saved records go back to the front, where the test picks them up after the run.
        run.mMgr.mSent.insert(run.mMgr.mSent.begin(), logged.begin(), logged.end());
    }
    if (frame == 4) {
        // Past the file log's bound (1 MiB): the file rotates.
        const std::string filler(100, 'x');
        // The filler alone is 11000 * 100 = 1,100,000 bytes, past the bound of 1,048,576 whatever
        // each line adds. The line from frame 3 is still expected in the older file, so the amount
        // must not grow enough to rotate a second time.
        for (int i = 0; i < 11000; ++i) QOR_LOG(eLibApplication, eLogVerbose, "%s", filler.c_str());
    }
}

// Binary mode keeps "\r\n" and the byte counts as they are on disk. A file that cannot be opened
// gives an empty string, which the size checks in the test refuse.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the spelling found on disk, or the given name when the folder cannot be opened or holds
// no match. Whole names are compared, so "qorhockey.log" does not pick up "qorhockey.log.1".
std::string FindIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.c_str());
    std::string found;
    while (dir && found.empty()) {
        const dirent* entry = readdir(dir);
        if (!entry) break;
        if (strcasecmp(entry->d_name, name.c_str()) == 0) found = entry->d_name;
    }
    if (dir) closedir(dir);
    return found.empty() ? name : found;
}

class DebugServicesE2E : public headlesstest::CHeadlessGameTest {};

TEST_F(DebugServicesE2E, LogCommandsAndTheRotatedFileOfTheRunningGame)
{
    TRun run;
    {
        // The inner block ends the shell's life before the log files are read, while the run it
        // points to, declared outside, is still there.
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 6, 160, 120, {}, 16), 0);
    }
    ASSERT_TRUE(run.mUp);

    // The log line, decoded from its bytes by the script in tools/.
    const std::string records = mSave + "records.bin";
    {
        // Each record is the name's length in 4 bytes, the name, the payload's size in 4 bytes,
        // then the payload: 15 bytes plus the payload for "LogLine". The block closes the file, so
        // its contents are written out before the script starts.
        std::ofstream out(records, std::ios::binary);
        for (const TSentMsg& msg : run.mMgr.Sent("LogLine")) {
            const std::string name = "LogLine";
            const std::uint32_t nameLength = 7, size = static_cast<std::uint32_t>(msg.mBytes.size());
            out.write(reinterpret_cast<const char*>(&nameLength), 4);
            out.write(name.data(), 7);
            out.write(reinterpret_cast<const char*>(&size), 4);
            out.write(reinterpret_cast<const char*>(msg.mBytes.data()), size);
        }
    }
    // The single quotes keep a path with spaces in one piece for the shell. The decoded text lands
    // beside the records, in the save folder.
    const std::string command =
        std::string("python3 '") + QOR_SOURCE_DIR + "/tools/dbgrecords.py' '" + records + "' > '" + records + ".txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string decoded = ReadFile(records + ".txt");
    // Stops right after the key "free", whose value is not fixed, so only the part before it is
    // compared.
    const std::string expected = "{\"category\": \"application\", \"color\": [255, 190, 50], \"file\": \"" +
                                 std::string(__FILE__) + "\", \"free\": ";
    const std::size_t at = decoded.find("\"text\": \"caf\\u00e9 7\"");
    ASSERT_NE(at, std::string::npos) << decoded;
    // Cuts the one line that holds the text out of the decoder's output. With no line break before
    // it the line begins at 0; with none after it substr stops at the end of the string.
    const std::size_t begin = decoded.rfind('\n', at) == std::string::npos ? 0 : decoded.rfind('\n', at) + 1;
    const std::string line = decoded.substr(begin, decoded.find('\n', at) - begin);
    EXPECT_EQ(line.substr(0, expected.size()), expected);
    EXPECT_NE(line.find("\"line\": " + std::to_string(run.mLoggedLine) + ","), std::string::npos) << line;

    // Remote commands over the program's roots.
    ASSERT_EQ(run.mOutputs.size(), 6u);
    const std::vector<std::string>& help = run.mOutputs[0];
    ASSERT_GE(help.size(), 3u);
    EXPECT_EQ(help[0], "Available Commands:");
    EXPECT_EQ(help[1], "    help");
    EXPECT_NE(std::find(help.begin(), help.end(), "    inspect.get"), help.end());
    const std::vector<std::string>& roots = run.mOutputs[1];
    EXPECT_NE(std::find(roots.begin(), roots.end(), "gutAPI"), roots.end());
    // The command's whole output must be this single line, hence the comparison of vectors.
    EXPECT_EQ(run.mOutputs[2], std::vector<std::string>{"done ShowGameStates"});
    const std::vector<std::string>& states = run.mOutputs[3];
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], "GameStates");
    // rfind with position 0 can match at the start only, which makes it a test for a prefix; the
    // state's name itself is left open.
    EXPECT_EQ(states[1].rfind("CurrentState : name = ", 0), 0u) << states[1];
    // Entry 5, the answer to Resume, is not compared; its effect on the scheduler was checked in
    // OnFrame.
    EXPECT_EQ(run.mOutputs[4], std::vector<std::string>{"done Pause"});

    // The log file in the save folder, rotated whole at its bound.
    // The engine's names ignore letter case: the file is found as it does.
    const std::string older = ReadFile(mSave + FindIgnoringCase(mSave, "qorhockey.log.1"));
    const std::string current = ReadFile(mSave + FindIgnoringCase(mSave, "qorhockey.log"));
    // The lower limit shows that the file was rotated near its bound and not early, the upper one
    // that no write carried it past 1 MiB.
    EXPECT_GT(older.size(), 1000000u);
    EXPECT_LE(older.size(), 1048576u);
    EXPECT_LE(current.size(), 1048576u);
    EXPECT_GT(current.size(), 0u);
    // Guards the substr below, which would throw if its start lay beyond the end of the string.
    ASSERT_GT(older.size(), 2u);
    // The older file ends with a complete line, so no line is split between the two files.
    EXPECT_EQ(older.substr(older.size() - 2), "\r\n");
    EXPECT_NE(older.find("caf\xc3\xa9 7\r\n"), std::string::npos);
}

} // namespace

} // namespace debug_services_e2e_test
