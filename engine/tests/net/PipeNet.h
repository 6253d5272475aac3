#pragma once
// A transport over the in-memory pipe for the connection tests: listeners
// on "ports" and talker sockets that connect to them, installed as the
// engine's listener and default socket factories. A listener is polled by
// the socket manager like a socket: it reports ready, then each accepted end
// (connected, closed, lost, failed) from the main loop. A talker's socket
// connects again to the same port when asked to reconnect, so a broken
// link can be resumed.
#include <map>
#include <vector>

#include "NetTestLoop.h"
#include "dtl/refcount.h"
#include "sal/net/socket/CNetSocketManager.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/net/socket/vynNetSocketFactory.h"
#include "vyn/net/vynNetListener.h"
#include "vyn/net/connection/vynNetPipe.h"

namespace qortest {

class CPipeListener final : public qor::vyn::INetListener, public qor::sal::INetPolled {
public:
    using TSocket = qor::vynNetSocket;
    CPipeListener(std::uint16_t port, const qor::vynNetListener::TDelegate& observer) : mPort(port), mObserver(observer)
    {
        Registry()[port] = this;
        Report(qor::vynNetListener::eReady, TSocket());
    }
    ~CPipeListener() override
    {
        Registry().erase(mPort);
        if (mManager) mManager->Remove(this);
        for (Accepted& a : mAccepted)
            a.socket.RemoveResultDelegate(TSocket::TResultDelegate(this, &CPipeListener::OnAccepted));
    }
    static std::map<std::uint16_t, CPipeListener*>& Registry()
    {
        static std::map<std::uint16_t, CPipeListener*> sListeners;
        return sListeners;
    }

    // A talker end asks to connect: a fresh end is linked to it and
    // reported as accepted on the next pass.
    bool Accept(qor::vyn::CNetPipeSocket& talker)
    {
        TSocket far;
        qor::vyn::CNetPipeSocket* end = nullptr;
        if (!qor::vyn::CNetPipeSocket::CreateEnd(far, mPort, &end) || !qor::vyn::CNetPipeSocket::Link(talker, *end))
            return false;
        far.AddResultDelegate(TSocket::TResultDelegate(this, &CPipeListener::OnAccepted));
        mAccepted.push_back({far, end});
        Report(qor::vynNetListener::eAcceptedConnected, far);
        return true;
    }
    qor::vyn::CNetPipeSocket* AcceptedEnd(std::size_t i) const
    {
        return i < mAccepted.size() ? mAccepted[i].end : nullptr;
    }
    std::size_t AcceptedCount() const { return mAccepted.size(); }

    std::uint16_t GetPort() const override { return mPort; }
    const qor::vynNetStats* GetStats() const override { return nullptr; }
    void SetDrawTraza(std::uint8_t, std::uint8_t) override {}
    bool ReconnectionFrom(TSocket& older, TSocket& newer) override
    {
        for (Accepted& a : mAccepted)
            if (a.socket == newer) {
                a.socket.RemoveResultDelegate(TSocket::TResultDelegate(this, &CPipeListener::OnAccepted));
                a.socket = older;
                return true;
            }
        return false;
    }
    void Poll() override
    {
        std::vector<Event> events;
        events.swap(mEvents);
        qor::vynNetListener self(this);
        for (Event& e : events) {
            if (!mObserver.empty()) mObserver(self, e.socket, e.result);
        }
    }
    void Detach() override { mManager = nullptr; }
    void Register(qor::sal::CNetSocketManager* manager)
    {
        if (manager && manager->Add(this)) mManager = manager;
    }

private:
    struct Accepted {
        TSocket socket;
        qor::vyn::CNetPipeSocket* end;
    };
    struct Event {
        qor::vynNetListener::EResult result;
        TSocket socket;
    };
    void Report(qor::vynNetListener::EResult result, const TSocket& socket) { mEvents.push_back({result, socket}); }
    void OnAccepted(TSocket& socket, TSocket&, TSocket::EResult result, std::uint32_t)
    {
        qor::vynNetListener self(this);
        qor::vynNetListener::EResult report;
        if (result == TSocket::eClosed)
            report = qor::vynNetListener::eAcceptedClosed;
        else if (result == TSocket::eLost)
            report = qor::vynNetListener::eAcceptedLost;
        else if (result == TSocket::eError)
            report = qor::vynNetListener::eAcceptedFailed;
        else
            return;
        if (!mObserver.empty()) mObserver(self, socket, report);
    }

    std::uint16_t mPort;
    qor::vynNetListener::TDelegate mObserver;
    std::vector<Accepted> mAccepted;
    std::vector<Event> mEvents;
    qor::sal::CNetSocketManager* mManager = nullptr;
};

struct CPipeReconnector {
    void Run(qor::vyn::CNetPipeSocket& end)
    {
        auto found = CPipeListener::Registry().find(end.GetPort());
        if (found != CPipeListener::Registry().end()) (void)found->second->Accept(end);
    }
    static CPipeReconnector& Get()
    {
        static CPipeReconnector sReconnector;
        return sReconnector;
    }
};

// The default socket factory over the pipe: the end takes the port it
// connects to; with no listener there it reports eCannotConnect.
inline bool PipeSocketFactory(qor::vynNetSocket& out, const char*, std::uint16_t port, std::int32_t,
                              const qor::vynNetSocket::TResultDelegate& result,
                              const qor::vynNetSocket::TResultDelegate& result2)
{
    qor::vyn::CNetPipeSocket* end = nullptr;
    if (!qor::vyn::CNetPipeSocket::CreateEnd(out, port, &end)) return false;
    if (!result.empty()) out.AddResultDelegate(result);
    if (!result2.empty()) out.AddResultDelegate(result2);
    end->SetReconnectHook(qor::vyn::CNetPipeSocket::TReconnectHook(&CPipeReconnector::Get(), &CPipeReconnector::Run));
    end->Reconnect();
    return true;
}

inline bool PipeListenerFactory(qor::vynNetListener& out, const char*, std::uint16_t port,
                                const qor::vynNetListener::TDelegate& observer)
{
    out.Reset();
    if (CPipeListener::Registry().count(port)) return false;
    CPipeListener* listener = qor::dtl::NewRefCounted<CPipeListener>(port, observer);
    if (!listener) return false;
    listener->Register(qor::sal::CNetSocketManager::sNetSocketManagerDefault);
    out = qor::vynNetListener(listener);
    return true;
}

// The connection tests' main loop with the pipe transport installed.
class CPipeNetLoop : public CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        StartSockets();
        mOldSocketFactory = qor::vynNetSocket_CreateDefault;
        mOldListenerFactory = qor::gNetListenerFactory;
        qor::vynNetSocket_CreateDefault = &PipeSocketFactory;
        qor::gNetListenerFactory = &PipeListenerFactory;
    }
    void TearDown() override
    {
        qor::vynNetSocket_CreateDefault = mOldSocketFactory;
        qor::gNetListenerFactory = mOldListenerFactory;
        CNetTestLoop::TearDown();
    }
    // Frames until `done` holds or `frames` have passed; true when it holds.
    template <class F> bool PumpUntil(F done, int frames = 400)
    {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    qor::TNetSocketFactory mOldSocketFactory = nullptr;
    qor::TNetListenerFactory mOldListenerFactory = nullptr;
};

} // namespace qortest
