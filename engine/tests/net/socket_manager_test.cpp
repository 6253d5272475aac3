// The socket manager's life: kinds it refuses, registration at the next
// pass, destruction at once or through a shutdown with its limit, sockets
// with shutdown dependences, and an end that returns although peers never
// close; idle sockets that sleep until woken or due. Sockets here are
// recording stand-ins, so every pass is visible.
#include "sal/net/socket/CNetSocketManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "NetTestLoop.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/clock.h"

using qor::sal::CNetSocketManager;
using qor::sal::ISocket;

namespace {

// What happened to one socket; it outlives the socket.
struct TLog {
    int updates = 0, shutDowns = 0, destroyed = 0;
    int firstPass = -1; // the manager pass of the first update
    int id = 0;
    std::vector<int>* visits = nullptr; // ids in update order, shared
};

class TSocket final : public ISocket {
public:
    TSocket(TLog* log, ESocketType type, const int* pass) : mLog(log), mPass(pass) { mType = type; }
    ~TSocket() override { ++mLog->destroyed; }
    bool Update() override
    {
        if (mLog->updates++ == 0) mLog->firstPass = *mPass;
        if (mLog->visits) mLog->visits->push_back(mLog->id);
        if (mOnUpdate) mOnUpdate();
        return true;
    }
    bool CanSleep(std::int32_t* wakeAtMs) override
    {
        *wakeAtMs = mWakeAt;
        return mSleeps;
    }
    void SetResultDelegate(const TResultDelegate&) override {}
    bool HaveResultDelegate() const override { return false; }
    std::int32_t Send(const std::uint8_t*, std::int32_t, std::uint32_t) override { return 0; }
    std::int32_t DataToReceive() override { return 0; }
    bool ShutDown(qor::EShutDownType) override
    {
        ++mLog->shutDowns;
        return mAcceptShutDown;
    }
    bool HaveShutDownDependences() override { return mDependences; }
    bool IsShutDownFinished() override { return mFinished; }
    bool IsSocketOk() override { return true; }
    std::int32_t Receive(std::uint8_t*, std::int32_t) override { return 0; }
    std::int32_t ReceiveFrom(std::uint8_t*, std::int32_t, qor::vyn::HashString<qor::vyn::CHStrMgrNS>*,
                             std::uint16_t*) override
    {
        return 0;
    }
    void SetDrawTraza(std::uint8_t, std::uint8_t) override {}

    bool mAcceptShutDown = true;
    bool mDependences = false;
    bool mFinished = false;
    bool mSleeps = false;
    std::int32_t mWakeAt = 0;
    std::function<void()> mOnUpdate;

private:
    TLog* mLog;
    const int* mPass;
};

class SocketManagerLife : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        StartSockets();
    }
    TSocket* Add(TLog& log, ISocket::ESocketType type = ISocket::eClient)
    {
        auto* socket = qor::vyn::mem::New<TSocket>(&log, type, &mPass);
        EXPECT_EQ(mSockets.CreateSocket(socket), socket);
        return socket;
    }
    // One manager pass on a frame `ms` after the last.
    void Pass(unsigned ms = 16)
    {
        ++mPass;
        Frame(ms);
    }
    int mPass = 0;
    // The sockets' logs live in the fixture: the manager destroys what it
    // still holds at tear-down, after the test's own locals are gone.
    TLog* NewLogs(int n)
    {
        TLog* logs = &mLogs[mLogsUsed];
        mLogsUsed += n;
        return logs;
    }
    TLog mLogs[8];
    int mLogsUsed = 0;
    std::vector<int> mVisits; // ids of the sockets updated, in order
};

TEST_F(SocketManagerLife, RefusesKindsItDoesNotMakeAndSocketsThatCannotStart)
{
    const struct {
        const char* name;
        bool udp;
        const char* host;
        ISocket::ESocketType type;
    } cases[] = {
        {"TCP of the third kind", false, "127.0.0.1", ISocket::eOther},
        {"UDP of the third kind", true, "127.0.0.1", ISocket::eOther},
        {"TCP of an unknown kind", false, "127.0.0.1", static_cast<ISocket::ESocketType>(9)},
        {"UDP of an unknown kind", true, "127.0.0.1", static_cast<ISocket::ESocketType>(-1)},
        // An address of no interface here: the bind fails.
        {"TCP listener that cannot bind", false, "192.0.2.1", ISocket::eServer},
        {"UDP listener that cannot bind", true, "192.0.2.1", ISocket::eServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ISocket* made =
            c.udp ? mSockets.CreateSocketUDP(c.host, 0, c.type, {}) : mSockets.CreateSocketTCP(c.host, 0, c.type, {});
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(mSockets.NewCount() + mSockets.ActiveCount(), 0u);
    }
    EXPECT_EQ(mSockets.CreateSocket_Multicast("127.0.0.1", 0, {}), nullptr);
    EXPECT_EQ(mSockets.CreateSocket(nullptr), nullptr);

    ISocket* tcp = mSockets.CreateSocketTCP("127.0.0.1", 0, ISocket::eServer, {});
    ISocket* udp = mSockets.CreateSocketUDP("::1", 0, ISocket::eServer, {});
    ASSERT_NE(tcp, nullptr);
    ASSERT_NE(udp, nullptr);
    EXPECT_NE(tcp->GetPort(), 0);
    EXPECT_EQ(mSockets.NewCount(), 2u);
}

TEST_F(SocketManagerLife, SocketsJoinAtTheNextPassEvenWhenRegisteredDuringOne)
{
    TLog& first = *NewLogs(1);
    TLog& second = *NewLogs(1);
    TSocket* a = Add(first);
    EXPECT_EQ(first.updates, 0) << "updated before any pass";
    // During its first update `a` registers another, as a listener registers
    // what it accepted.
    a->mOnUpdate = [&] {
        if (first.updates == 1)
            (void)mSockets.CreateSocket(qor::vyn::mem::New<TSocket>(&second, ISocket::eClient, &mPass));
    };
    Pass();
    EXPECT_EQ(first.firstPass, 1);
    EXPECT_EQ(second.updates, 0) << "a socket registered during a pass was updated in it";
    Pass();
    EXPECT_EQ(second.firstPass, 2);
    Pass();
    EXPECT_EQ(first.updates, 3);
    EXPECT_EQ(second.updates, 2);
}

TEST_F(SocketManagerLife, AClientIsShutDownOnceAndGoesWhenFinishedOrAtItsLimit)
{
    TLog& finishes = *NewLogs(1);
    TLog& neverFinishes = *NewLogs(1);
    TLog& refuses = *NewLogs(1);
    TSocket* a = Add(finishes);
    TSocket* b = Add(neverFinishes);
    TSocket* c = Add(refuses);
    c->mAcceptShutDown = false;
    Pass();
    mSockets.DestroySocket(a);
    mSockets.DestroySocket(a); // a second request changes nothing
    mSockets.DestroySocket(b);
    mSockets.DestroySocket(c);
    EXPECT_EQ(finishes.shutDowns + neverFinishes.shutDowns + refuses.shutDowns, 0) << "a client went at once";
    Pass();
    EXPECT_EQ(finishes.shutDowns, 1);
    EXPECT_EQ(neverFinishes.shutDowns, 1);
    EXPECT_EQ(refuses.destroyed, 1) << "a socket that refused its shutdown stayed";
    EXPECT_EQ(finishes.destroyed, 0);
    a->mFinished = true;
    Pass();
    EXPECT_EQ(finishes.destroyed, 1) << "not destroyed in the pass its shutdown finished";
    mSockets.DestroySocket(a); // no longer held: nothing

    // The limit needs both the time and the passes.
    for (int i = 0; i < 30; ++i) Pass(1);
    EXPECT_EQ(neverFinishes.destroyed, 0) << "destroyed before 10000 ms";
    Pass(10001);
    EXPECT_EQ(neverFinishes.destroyed, 1);
    EXPECT_EQ(neverFinishes.shutDowns, 1) << "asked to shut down more than once";
    EXPECT_EQ(mSockets.ActiveCount(), 0u);
}

TEST_F(SocketManagerLife, AListenerGoesAtOnceOutsideAPassAndIsQueuedInside)
{
    TLog& outside = *NewLogs(1);
    TLog& inside = *NewLogs(1);
    TLog& caller = *NewLogs(1);
    TLog& dependent = *NewLogs(1);
    TSocket* listener = Add(outside, ISocket::eServer);
    mSockets.DestroySocket(listener); // still new
    EXPECT_EQ(outside.destroyed, 1) << "a listening socket was not destroyed before returning";
    EXPECT_EQ(mSockets.NewCount(), 0u);

    TSocket* other = Add(inside, ISocket::eServer);
    TSocket* self = Add(caller);
    // A result delegate that hands a listener back runs inside the pass.
    self->mOnUpdate = [&] {
        if (caller.updates == 2) mSockets.DestroySocket(other);
    };
    Pass();
    EXPECT_EQ(inside.destroyed, 0);
    Pass();
    EXPECT_EQ(inside.destroyed, 0) << "destroyed inside the pass";
    EXPECT_EQ(inside.shutDowns, 0);
    other->mFinished = true;
    Pass();
    EXPECT_EQ(inside.shutDowns, 1);
    EXPECT_EQ(inside.destroyed, 1);

    // A listener with shutdown dependences waits for them, past any limit.
    TSocket* held = Add(dependent, ISocket::eServer);
    held->mDependences = true;
    Pass();
    mSockets.DestroySocket(held);
    for (int i = 0; i < 25; ++i) Pass(1000);
    EXPECT_EQ(dependent.destroyed, 0) << "gone while its pseudo-connections lived";
    held->mDependences = false; // its last pseudo-connection went
    held->mFinished = true;
    Pass(1000);
    EXPECT_EQ(dependent.destroyed, 1);
}

TEST_F(SocketManagerLife, IdleSocketsSleepUntilWokenOrDueAndPassesKeepTheJoinOrder)
{
    std::vector<int>& visits = mVisits;
    TLog* logs = NewLogs(3);
    TSocket* s[3];
    for (int i = 0; i < 3; ++i) {
        logs[i].id = i;
        logs[i].visits = &visits;
        s[i] = Add(logs[i]);
    }
    const std::int32_t now = qor::vynNetClockMili();
    s[0]->mSleeps = s[2]->mSleeps = true;
    s[0]->mWakeAt = now + 1000;
    s[2]->mWakeAt = now + 500;
    Pass(0);
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(s[0]->IsAsleep() && s[2]->IsAsleep() && !s[1]->IsAsleep());
    EXPECT_EQ(mSockets.AwakeCount(), 1u);

    // Due exactly at its time on the driven clock, not a pass before.
    visits.clear();
    Pass(498); // the clock moved 1 ms in the first pass
    EXPECT_EQ(visits, std::vector<int>{1});
    Pass(1);
    EXPECT_EQ(visits, (std::vector<int>{1, 1, 2}));
    // Woken and due in one pass: visited once each, in the order they
    // joined; a socket that still sleeps sleeps again.
    visits.clear();
    s[0]->mWakeAt = now + 5000; // asked again after its next update
    s[2]->mWakeAt = now + 2000;
    s[2]->Wake();
    s[2]->Wake();
    Pass(500);
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2}));
    visits.clear();
    Pass(16);
    EXPECT_EQ(visits, std::vector<int>{1});

    // A sleeping socket handed back is shut down at the next pass and
    // watched every pass until it finishes.
    mSockets.DestroySocket(s[0]);
    Pass(16);
    EXPECT_EQ(logs[0].shutDowns, 1);
    const int updates = logs[0].updates;
    Pass(16);
    Pass(16);
    EXPECT_EQ(logs[0].updates, updates + 2) << "a shutting-down socket slept";
    s[0]->mFinished = true;
    Pass(16);
    EXPECT_EQ(logs[0].destroyed, 1);
    // A socket that stops sleeping is visited every pass again.
    s[2]->mSleeps = false;
    s[2]->Wake();
    const int before = logs[2].updates;
    for (int i = 0; i < 3; ++i) Pass(16);
    EXPECT_EQ(logs[2].updates, before + 3);
}

// Refuses every allocation of the runtime allocator while installed.
class CRefusingAllocator {
public:
    CRefusingAllocator() : mInner(qor::vyn::mem::GetAllocator())
    {
        qor::vyn::mem::TAllocDescr refusing = mInner;
        refusing.Alloc = [](unsigned int, int) -> void* { return nullptr; };
        refusing.AlignedAlloc = [](unsigned int, unsigned int, int) -> void* { return nullptr; };
        (void)qor::vyn::mem::SetAllocator(refusing);
    }
    ~CRefusingAllocator() { (void)qor::vyn::mem::SetAllocator(mInner); }
    CRefusingAllocator(const CRefusingAllocator&) = delete;
    CRefusingAllocator& operator=(const CRefusingAllocator&) = delete;

private:
    qor::vyn::mem::TAllocDescr mInner;
};

TEST_F(SocketManagerLife, WakesAndPassesUseTheRoomKeptForTheActiveSockets)
{
    std::vector<int>& visits = mVisits;
    TLog* logs = NewLogs(2);
    TSocket* s[2];
    for (int i = 0; i < 2; ++i) {
        logs[i].id = i;
        logs[i].visits = &visits;
        s[i] = Add(logs[i]);
        s[i]->mSleeps = true;
        s[i]->mWakeAt = qor::vynNetClockMili() + 1000;
    }
    Pass(0);
    Pass(16); // both asleep, and a pass over no one
    ASSERT_EQ(mSockets.AwakeCount(), 0u);
    visits.clear();
    {
        // Bytes arriving on sleeping sockets while memory runs out: each
        // wake, and the pass that visits them, takes the room the sockets
        // were given when they joined; a wake lost here would leave its
        // socket asleep with input waiting.
        const CRefusingAllocator refusing;
        s[1]->Wake();
        s[0]->Wake();
        mSockets.Update(false, false);
    }
    EXPECT_EQ(visits, (std::vector<int>{0, 1}));
    // Due on the driven clock: a socket whose wake was lost is visited
    // again here, so that the manager's end finds it.
    Pass(1000);
}

// A clock that moves 50 ms each time it is read, so an end that waits for
// its sockets' limits returns.
struct TTickingClock final : qor::vyn::time::ITimeSource {
    unsigned long long now = 0;
    unsigned long long ReadMonotonic() override { return now += 50000000ull; }
    void GetTimebase(unsigned int& n, unsigned int& d) override { n = d = 1; }
    long long ReadCalendarSeconds() override { return 0; }
};

TEST_F(SocketManagerLife, EndReturnsWhenPeersNeverCloseOnceTheirLimitsAreReached)
{
    const std::span<TLog> logs(NewLogs(3), 3);
    for (TLog& log : logs) (void)Add(log);
    Pass();
    TTickingClock ticking;
    qor::vyn::time::CScopedTimeSource scope(ticking);
    const std::int32_t start = qor::vynNetClockMili();
    mSockets.End();
    EXPECT_GE(qor::vynNetElapsedMili(start), CNetSocketManager::kShutDownMs);
    for (const TLog& log : logs) {
        EXPECT_EQ(log.shutDowns, 1);
        EXPECT_EQ(log.destroyed, 1);
        EXPECT_GE(log.updates, CNetSocketManager::kShutDownChecks);
    }
    EXPECT_FALSE(mSockets.IsStarted());
}

// A stepped run ends with its clock stopped (the fixture's clock moves only
// with its frames): the sockets' own limits are never reached, and a
// listener with dependences never goes by a limit at all. End still returns
// once its real-time limit is past, with every socket destroyed once.
TEST_F(SocketManagerLife, EndGivesUpOnItsRealTimeLimitWhenTheEngineClockStandsStill)
{
    const std::span<TLog> logs(NewLogs(3), 3);
    (void)Add(logs[0]);
    TSocket* listener = Add(logs[1], ISocket::eServer);
    listener->mDependences = true;
    Pass();
    (void)Add(logs[2]); // still joining when the end comes
    const std::int32_t start = qor::vynNetClockMili();
    mSockets.End(50);
    EXPECT_EQ(qor::vynNetElapsedMili(start), 0);
    for (const TLog& log : logs) {
        EXPECT_EQ(log.shutDowns, 1);
        EXPECT_EQ(log.destroyed, 1);
    }
    EXPECT_EQ(mSockets.ActiveCount() + mSockets.NewCount(), 0u);
    EXPECT_FALSE(mSockets.IsStarted());
}

} // namespace
