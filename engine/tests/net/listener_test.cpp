// Listeners over the combined socket on loopback, started the way the
// program starts the network (POSIX platform network, net layer with its
// socket manager): results of the listening socket and of each client,
// client records, the bind address, and the end to end path of paired
// talkers carrying flag 4 over TCP and 0 or 2 over UDP both ways.
#include "vyn/net/socket/CNetListener.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetTestLoop.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"
#include "sal/NetPlatform.h"
#include "sal/net/posix/CPosixNet.h"
#include "sal/net/salNet.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/net/socket/CNetSocketMIX.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/net/socket/vynNetSocketFactory.h"

using qor::vynNetListener;
using qor::vynNetSocket;

namespace listentest {

// Records what the listener reports. `results` and `sockets` grow together, so sockets[i] belongs
// to results[i]. The stored handles keep accepted sockets referenced, which is why TearDown clears
// them first.
struct TListenerLog {
    std::vector<vynNetListener::EResult> results;
    std::vector<vynNetSocket> sockets;
    std::string bytes[2];
    void On(vynNetListener&, vynNetSocket& socket, vynNetListener::EResult r)
    {
        results.push_back(r);
        sockets.push_back(socket);
        // The result doesn't say which buffer has data, so both are tried. Each is read until
        // Receive returns zero or less, because more than 1024 bytes may be waiting.
        if (r == vynNetListener::eAcceptedData)
            for (std::uint32_t b = 0; b < 2; ++b) {
                std::uint8_t buffer[1024];
                for (std::int32_t got; (got = socket.Receive(b, buffer, sizeof buffer)) > 0;)
                    bytes[b].append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
            }
    }
    // Binds this object by address, so the log has to outlive the listener that reports to it.
    vynNetListener::TDelegate Delegate() { return vynNetListener::TDelegate(this, &TListenerLog::On); }
    int Count(vynNetListener::EResult r) const
    {
        int n = 0;
        for (vynNetListener::EResult x : results) n += x == r;
        return n;
    }
};

// The talker's counterpart: here the result carries the buffer number in `value`, so just that
// buffer is drained. The check against 2 keeps the index inside `bytes`.
struct TTalkerLog {
    std::vector<vynNetSocket::EResult> results;
    std::string bytes[2];
    void On(vynNetSocket& self, vynNetSocket&, vynNetSocket::EResult r, std::uint32_t value)
    {
        results.push_back(r);
        if (r == vynNetSocket::eDataReceived && value < 2) {
            std::uint8_t buffer[1024];
            for (std::int32_t got; (got = self.Receive(value, buffer, sizeof buffer)) > 0;)
                bytes[value].append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        }
    }
    vynNetSocket::TResultDelegate Delegate() { return vynNetSocket::TResultDelegate(this, &TTalkerLog::On); }
    int Count(vynNetSocket::EResult r) const
    {
        int n = 0;
        for (vynNetSocket::EResult x : results) n += x == r;
        return n;
    }
};

// Starts the net layer over real loopback sockets while time is still moved by the test's clock.
class Listener : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        // The platform and backend must be in place before the layer's Init. The previous ones are
        // kept and put back in TearDown, because they are shared beyond this fixture.
        mOldPlatform = qor::sal::CNetPlatform::SetPlatform(&mPlatform);
        mOldBackend = qor::sal::SetSalNetBackend(&mBackend);
        ASSERT_TRUE(mLayer.Init());
    }
    void TearDown() override
    {
        // Handles held by the log and the listener go first; the loop below then waits for the
        // socket manager to run empty.
        mLog.sockets.clear();
        mListener.Reset();
        // Sockets shut down on the engine clock, which only the test moves.
        for (int i = 0; i < 100 && mLayer.GetSocketManager() &&
                        mLayer.GetSocketManager()->ActiveCount() + mLayer.GetSocketManager()->NewCount() > 0;
             ++i) {
            // At most 100 rounds of 200 ms, 20 seconds of test time, so a socket that never
            // finishes can't hang the run.
            mClock.AdvanceMili(200);
            (void)qor::sal::CRunLoop::GetCurrent().Pump();
            mLayer.GetSocketManager()->Update(true, false);
        }
        // The layer ends while its backend and platform are still installed; only then are the old
        // ones restored, in reverse order.
        mLayer.End();
        (void)qor::sal::SetSalNetBackend(mOldBackend);
        (void)qor::sal::CNetPlatform::SetPlatform(mOldPlatform);
        CNetTestLoop::TearDown();
    }
    // Runs frames until the condition holds or the budget is spent. The condition is asked once
    // more at the end, so success in the last frame counts; it is called repeatedly and should
    // have no side effects.
    template <class F> bool RunUntil(F done, int frames = 600)
    {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }
    // Valid only while `mListener` holds a created listener, as the cast is unchecked.
    qor::vyn::CNetListener* Impl() { return static_cast<qor::vyn::CNetListener*>(mListener.Get()); }

    qor::sal::CPosixNetPlatform mPlatform;
    qor::sal::CPosixNetBackend mBackend;
    qor::sal::INetPlatform* mOldPlatform = nullptr;
    qor::sal::ISalNetBackend* mOldBackend = nullptr;
    qor::vyn::net::CNetLayer mLayer;
    vynNetListener mListener;
    TListenerLog mLog;
};

// True only if the whole text was taken in one call; a partial send counts as a failure.
bool Send(vynNetSocket& socket, const std::string& text, std::uint32_t flags)
{
    return socket.Send(reinterpret_cast<const std::uint8_t*>(text.data()), std::int32_t(text.size()), flags) ==
           std::int32_t(text.size());
}

TEST_F(Listener, PairedTalkersReachReadyAndEveryResultReachesTheListenersDelegate)
{
    // Port 0 lets the system choose a free port, so parallel runs don't collide. The talkers take
    // the real one from GetPort.
    ASSERT_TRUE(qor::vynNetListener_Create(mListener, 0, mLog.Delegate()));
    ASSERT_NE(mListener.GetPort(), 0);
    ASSERT_TRUE(RunUntil([&] { return mLog.Count(vynNetListener::eReady) == 1; }));

    // Declared before the talkers and so destroyed after them: the delegates point into these
    // logs.
    TTalkerLog client[2];
    vynNetSocket talker[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            qor::vynNetSocket_CreateDefault(talker[i], "127.0.0.1", mListener.GetPort(), 1, client[i].Delegate(), {}));
    // The two sides learn of a connection separately, so both talkers and both accepted results
    // are awaited.
    ASSERT_TRUE(RunUntil([&] {
        return client[0].Count(vynNetSocket::eConnected) && client[1].Count(vynNetSocket::eConnected) &&
               mLog.Count(vynNetListener::eAcceptedConnected) == 2;
    }));
    EXPECT_EQ(Impl()->ClientCount(), 2u);
    std::vector<vynNetSocket> accepted;
    for (std::size_t i = 0; i < mLog.results.size(); ++i)
        if (mLog.results[i] == vynNetListener::eAcceptedConnected) accepted.push_back(mLog.sockets[i]);
    // Step 2 is what a fully connected client shows; a socket without a record gives 0, as checked
    // at the end.
    for (const vynNetSocket& s : accepted) EXPECT_EQ(Impl()->ClientStep(s), 2);

    // Flag 4 must arrive in buffer 1, flags 0 and 2 in buffer 0.
    struct {
        std::uint32_t flags, buffer;
    } const cases[] = {{4, 1}, {0, 0}, {2, 0}};
    for (const auto& c : cases) {
        mLog.bytes[0].clear(), mLog.bytes[1].clear();
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(Send(talker[i], "up" + std::to_string(i), c.flags));
        // "up0" and "up1" make 6 bytes. Both clients append to the same string, so the length is
        // checked and not the order.
        ASSERT_TRUE(RunUntil([&] { return mLog.bytes[c.buffer].size() == 6; })) << c.flags;
        EXPECT_TRUE(mLog.bytes[1 - c.buffer].empty()) << c.flags;
        for (vynNetSocket& s : accepted) ASSERT_TRUE(Send(s, "down", c.flags));
        ASSERT_TRUE(RunUntil([&] {
            return client[0].bytes[c.buffer].size() == 4 && client[1].bytes[c.buffer].size() == 4;
        })) << c.flags;
        // Flags 0 and 2 share buffer 0. Without this, the 4 bytes of one round would satisfy the
        // next round's wait at once.
        client[0].bytes[c.buffer].clear(), client[1].bytes[c.buffer].clear();
    }
    // Three rounds with two clients give at least 6 data results.
    EXPECT_GE(mLog.Count(vynNetListener::eAcceptedData), 6);

    // A client that goes: 4 once, its record removed.
    const vynNetSocket first = accepted[0];
    accepted.clear();
    talker[0].Reset();
    ASSERT_TRUE(RunUntil([&] { return mLog.Count(vynNetListener::eAcceptedClosed) == 1; }));
    // Further frames give a repeated close result time to appear before the count is checked
    // again.
    Frames(30);
    EXPECT_EQ(mLog.Count(vynNetListener::eAcceptedClosed), 1);
    EXPECT_EQ(Impl()->ClientStep(first), 0);
    EXPECT_EQ(Impl()->ClientCount(), 1u);
}

TEST_F(Listener, ReconnectionFromAnUnknownSocketChangesNothing)
{
    ASSERT_TRUE(qor::vynNetListener_Create(mListener, 0, mLog.Delegate()));
    vynNetSocket keep, from;
    // Neither handle holds a socket the listener knows, so the call must fail without creating a
    // client record.
    EXPECT_FALSE(Impl()->ReconnectionFrom(keep, from));
    EXPECT_EQ(Impl()->ClientCount(), 0u);
}

TEST_F(Listener, EveryLocalAddressOnlyWhenTheSettingAllowsIt)
{
    // The setting is global, so this test depends on it being off when it starts.
    ASSERT_FALSE(qor::vynNetListener_ListenEveryAddress());
    EXPECT_FALSE(qor::vynNetListener_Create(mListener, "", 0, mLog.Delegate()));
    EXPECT_FALSE(mListener.IsOk());
    // A null address is accepted with the setting off, unlike the call above.
    ASSERT_TRUE(qor::vynNetListener_Create(mListener, nullptr, 0, mLog.Delegate()));
    vynNetListener second;
    // The port is already taken by the first listener. The failed creation leaves an empty handle,
    // which must still answer with port 0 and null statistics.
    EXPECT_FALSE(qor::vynNetListener_Create(second, "127.0.0.1", mListener.GetPort(), {}));
    EXPECT_FALSE(second.IsOk());
    EXPECT_EQ(second.GetPort(), 0);
    EXPECT_EQ(second.GetStats(), nullptr);
}

TEST(ListenerSetting, OnlyAnExplicitTrueAllowsEveryAddress)
{
    // This test has no fixture, so it sets up the string manager itself before names are parsed
    // and hashed.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    struct TCase {
        const char* text;
        // `ok` is the return value of the settings reader, `on` the setting afterwards. They
        // differ where the key is absent: reading succeeds, yet the setting ends up off.
        bool ok, on;
    } const cases[] = {
        {"{ .Net { .ListenEveryAddress true } }", true, true},
        {"{ .Net { .ListenEveryAddress false } }", true, false},
        {"{ .Net { .ScrambleKey 7 } }", true, false},
        {"{ .Net { .ListenEveryAddress 'maybe' } }", false, false},
    };
    for (const TCase& c : cases) {
        qor::res::EditRes edit;
        qor::vyn::CMemInputStream in(c.text, static_cast<unsigned int>(std::strlen(c.text)));
        ASSERT_TRUE(qor::res::CTextParser::Load(&in, edit)) << c.text;
        qor::res::CUnmanagedRes doc;
        ASSERT_TRUE(edit.Binarize(doc)) << c.text;
        // Switched on before each case, so an expected false proves that the reader turned it off
        // rather than left it alone.
        qor::vynNetListener_SetListenEveryAddress(true);
        const qor::res::CResLock root(&doc);
        EXPECT_EQ(qor::ReadNetListenerSettings(root(qor::res::CResLock::HStrNS("Net"))), c.ok) << c.text;
        EXPECT_EQ(qor::vynNetListener_ListenEveryAddress(), c.on) << c.text;
    }
    // Puts the global setting back to off, which the fixture test above requires at its start.
    qor::vynNetListener_SetListenEveryAddress(false);
}

} // namespace listentest
