// libFuzzer target: the payload of a community request message, as the
// community server receives it under "MsgQuerySession", "MsgQueryLeaderboard"
// or "MsgQueryAchievement", through its handlers over a store in memory:
// once for a connection nobody logged in on and once for one a player did.
// Whatever the bytes, the server answers a request with an integer "Id" with
// one readable {Id, Result} document within a payload, and nothing else.
// Coverage: tools/qcommunityd/Handler.cpp tools/qcommunityd/Store.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Catalogue.h"
#include "Handler.h"
#include "Store.h"
#include "com/ComParams.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using namespace qor::communityd;

constexpr std::size_t kMaxInput = 1 << 16; // one payload

void Require(bool condition)
{
    if (!condition) std::abort();
}

struct TServer {
    CCatalogue catalogue;
    CStore store;
    THandlerOptions options;
    TSession player;
    TServer()
    {
        std::string error;
        Require(catalogue.Load(std::string(QOR_SOURCE_DIR) + "/data/community/catalogue.txt", error));
        Require(store.Open(":memory:", error));
        options.mIterations = 1;
        options.mRequestsPerSecond = 1 << 30;
        std::int64_t id = 0;
        Require(store.CreateAccount("fuzz_login", "Fuzz", "pw", 1, &id) == CStore::EAccount::eOk);
        player.mPlayer = id;
        player.mLogin = "fuzz_login";
        player.mNick = "Fuzz";
    }
};

void Answer(CHandler& handler, const res::CResLock& request, TSession& session)
{
    res::CUnmanagedRes answer;
    if (!handler.Handle(request, session, 1800000000, &answer)) return;
    Require(vynNetData(answer).IsOk());
    const res::CResLock root(&answer);
    Require(root.GetType() == res::eDict && root.GetCount() == 2);
    Require(root.DictFind(com::HStr("Id")).AsInt(-1) == request.DictFind(com::HStr("Id")).AsInt(-2));
    Require(root.DictFind(com::HStr("Result")).GetType() == res::eDict);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init();
    Require(sStarted);
    static TServer* sServer = new TServer();
    res::CUnmanagedRes request;
    if (!vyn::CNetData::LoadRes(&request, data, static_cast<std::uint32_t>(size))) return 0;
    CHandler handler(sServer->store, sServer->catalogue, sServer->options);
    TSession nobody;
    Answer(handler, res::CResLock(&request), nobody);
    // The player's own session, logged in again after a request that ended it.
    TSession player = sServer->player;
    Answer(handler, res::CResLock(&request), player);
    return 0;
}
