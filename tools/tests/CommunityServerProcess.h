#pragma once
// The community server as a child process on a loopback port the system
// chose, and a client on the engine's talker connection driven by a real
// main loop: the way the game's own community client reaches the server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommunityRequests.h"
#include "dtl/type_id.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/salNet.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/connection/vynNetConnection.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/CQueueManager.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

extern char** environ;

namespace communitytest {

// The command line a test starts the server with: its database, a port (0:
// one the system picks), the game's catalogue, and password hashing cut to
// 1,000 rounds so that accounts are made quickly; `extra` follows.
inline std::vector<std::string> TestServerArgs(const std::string& database, std::uint16_t port,
                                               const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args = {"--db",
                                     database,
                                     "--port",
                                     std::to_string(port),
                                     "--catalogue",
                                     std::string(QOR_DATA_SOURCE) + "/community/catalogue.txt",
                                     "--pbkdf2-iterations",
                                     "1000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// One run of qcommunityd; killed (SIGKILL) if still running when it goes.
class CServerProcess {
public:
    ~CServerProcess() { Kill(); }

    // Starts it with `env` ("NAME=value") besides the test's environment and
    // waits (at most 20 s) for the line that names its port.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all = {QOR_QCOMMUNITYD};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // `env` adds to the test's environment; a name it gives replaces
        // the test's own value.
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& added : env) replaced = replaced || added.rfind(name, 0) == 0;
            if (!replaced) envs.push_back(entry);
        }
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (std::string& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = posix_spawn(&mPid, QOR_QCOMMUNITYD, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            mPid = -1;
            return false;
        }
        mOut = out[0];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{mOut, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[256];
            const ssize_t got = read(mOut, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, std::size_t(got));
            const std::size_t at = text.find(" port ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                mPort = static_cast<std::uint16_t>(std::stoi(text.substr(at + 6)));
                return true;
            }
        }
        return false;
    }
    std::uint16_t Port() const { return mPort; }
    pid_t Pid() const { return mPid; }
    // Sends `signal` and waits for the end, calling `frame` meanwhile (the
    // server's shutdown waits for its clients' answers): the exit code, or
    // -signal.
    int Stop(int signal = SIGTERM, const std::function<void()>& frame = {})
    {
        if (mPid <= 0) return -1000;
        kill(mPid, signal);
        int status = 0;
        while (waitpid(mPid, &status, frame ? WNOHANG : 0) == 0) frame();
        mPid = -1;
        if (mOut >= 0) close(mOut);
        mOut = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    void Kill()
    {
        if (mPid > 0) (void)Stop(SIGKILL);
    }

private:
    pid_t mPid = -1;
    int mOut = -1;
    std::uint16_t mPort = 0;
};

// The real clock plus a lead a test can add to: a limit of the engine's own
// (a silent server, a number that never comes) is reached without waiting,
// while the sockets keep running in real time.
class CDrivenClock final : public qor::vyn::time::ITimeSource {
public:
    unsigned long long ReadMonotonic() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) +
               mLead;
    }
    void GetTimebase(unsigned int& numer, unsigned int& denom) override { numer = denom = 1; }
    long long ReadCalendarSeconds() override { return static_cast<long long>(time(nullptr)) + mLead / 1000000000ull; }
    void Lead(unsigned ms) { mLead += ms * 1000000ull; }

private:
    unsigned long long mLead = 0;
};

// The engine's main loop over real sockets and the real clock (which the
// test may lead).
class CRealLoop : public ::testing::Test {
protected:
    CRealLoop() : mClockScope(mClock) {}

    void SetUp() override
    {
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        static qor::sal::CPosixNetPlatform sPlatform;
        static qor::sal::CPosixNetBackend sBackend;
        (void)qor::sal::CNetPlatform::SetPlatform(&sPlatform);
        (void)qor::sal::SetSalNetBackend(&sBackend);
        ASSERT_TRUE(mQueues.Init(1));
        qor::vynQueueManager::SetDefault(mQueues);
        ASSERT_TRUE(mNet.Init());
    }
    void TearDown() override
    {
        Frames(5);
        // Every server is gone by now: a connection still closing waits
        // for a peer that will never answer, and would hold the end for
        // the whole shutdown limit. Nothing is checked on that wait.
        mClock.Lead(qor::sal::CNetSocketManager::kShutDownMs);
        mNet.End();
        qor::vynQueueManager::SetDefault(qor::vynQueueManager());
        mQueues = qor::vynQueueManager();
    }
    void Frame()
    {
        const int ran = qor::sal::CRunLoop::GetCurrent().Pump();
        mQueues.Update();
        qor::sal::CRunLoop::GetCurrent().Flush();
        if (ran == 0) usleep(500);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Frames until `done` or `seconds` have passed.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
        }
        return true;
    }

    CDrivenClock mClock;
    qor::vyn::time::CScopedTimeSource mClockScope;
    qor::vynQueueManager mQueues;
    qor::vyn::net::CNetLayer mNet;
};

// The request messages, by index.
enum { kSession = 0, kBoards = 1, kAchievements = 2 };

// A client of the server on one talker connection: the three request
// messages registered once connected, answers kept by id with the name they
// came under.
class CClient {
public:
    enum class EState { eConnecting, eOnline, eFailed };

    bool Connect(std::uint16_t port)
    {
        return qor::vynNetConnection_CreateLocalTalker(&mTalker, "127.0.0.1", port, {this, &CClient::OnResult});
    }
    ~CClient() { Close(); }
    void Close()
    {
        for (qor::vynNetMsgDesc& d : mMsgs)
            if (d.IsOk()) d.RemoveResponse({this, &CClient::OnAnswer});
        mTalker.Reset();
    }
    EState State() const { return mState; }
    // What ended the connection, once failed.
    qor::vynNetConnection::EResult Failure() const { return mFailure; }
    // Sends {Id, Type, Params} under message `msg` (0 session, 1
    // leaderboard, 2 achievement); the id it carries.
    int Send(int msg, const char* type, const qor::res::CRes* params = nullptr)
    {
        CUnmanagedRes request;
        const int id = mNextId++;
        Request(&request, id, type, params);
        EXPECT_TRUE(mTalker.Send(mMsgs[msg], qor::vynNetData(request), 0));
        return id;
    }
    bool Has(int id) const { return mAnswers.count(id) != 0; }
    // The result of answer `id` (empty before it came).
    CResLock Result(int id) const
    {
        auto it = mAnswers.find(id);
        return it == mAnswers.end() ? CResLock() : CResLock(it->second.mDoc.get()).DictFind(HStr("Result"));
    }
    std::string NameOf(int id) const
    {
        auto it = mAnswers.find(id);
        return it == mAnswers.end() ? std::string() : it->second.mName;
    }
    std::size_t Answers() const { return mAnswers.size(); }

private:
    void OnResult(qor::vynNetConnection&, qor::vynNetConnection&, qor::vynNetConnection::EResult r)
    {
        if (r == qor::vynNetConnection::Connected) {
            static const char* const kNames[3] = {"MsgQuerySession", "MsgQueryLeaderboard", "MsgQueryAchievement"};
            for (int i = 0; i < 3; ++i) {
                mMsgs[i] =
                    mTalker.AddMsg(HStr(kNames[i]), qor::dtl::TypeId<qor::res::CRes>(), qor::vynNetMsgVariableSize);
                mMsgs[i].AddResponse({this, &CClient::OnAnswer});
            }
            mState = EState::eOnline;
        } else if (r != qor::vynNetConnection::ClientConnected) {
            mState = EState::eFailed;
            mFailure = r;
        }
    }
    void OnAnswer(qor::vynNetResponseParams* p)
    {
        auto doc = std::make_shared<CUnmanagedRes>();
        if (!p->mPayload.LoadRes(doc.get())) return;
        const int id = CResLock(doc.get()).DictFind(HStr("Id")).AsInt(-1);
        mAnswers[id] = {doc, p->mDesc.MsgStrId().c_str()};
    }

    struct TAnswer {
        std::shared_ptr<CUnmanagedRes> mDoc;
        std::string mName;
    };
    qor::vynNetConnection mTalker;
    qor::vynNetMsgDesc mMsgs[3];
    std::map<int, TAnswer> mAnswers;
    EState mState = EState::eConnecting;
    qor::vynNetConnection::EResult mFailure = qor::vynNetConnection::Connected;
    int mNextId = 0;
};

} // namespace communitytest
