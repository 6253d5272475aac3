// libFuzzer target: bytes as the resource of an answer of the own back end,
// arriving under a service's message while three requests wait on it (ids 0,
// 1 and 2), and once more after that. Whatever the bytes, an answer
// completes at most the one request whose integer "Id" it carries, a
// completed request's result reads, and every executor, finished or
// cancelled, takes its answer delegate off the descriptor.
// Coverage: engine/src/com/wyndell/CQueryExec_wyndell.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "com/ComParams.h"
#include "com/wyndell/CQueryExec_wyndell.h"
#include "dtl/type_id.h"
#include "res/CResLock.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr std::size_t kMaxInput = 1 << 16;

void Require(bool condition)
{
    if (!condition) std::abort();
}

struct TCounter {
    int mDone = 0;
    void Done(const comQuery& q)
    {
        ++mDone;
        bool ok = false;
        HStr code, text;
        com::LoadGenericResponse(res::CResLock(q.Result()), &ok, &code, &text);
    }
};

unsigned Waiting(const vynNetMsgDesc& desc) { return desc.Responses()->size(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return vyn::CHStrMgr::mHolder.Init() ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    // The payload as it arrives: a length word, then the resource's bytes.
    std::vector<std::uint8_t> bytes(4 + size);
    const std::uint32_t length = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    if (size) std::memcpy(bytes.data() + 4, data, size);
    vynNetData payload(dtl::TypeId<res::CRes>(), vynNetMsgVariableSize);
    if (!payload.WriteItems(1, bytes.data(), static_cast<int>(bytes.size()))) return 0;

    com::CQueryExecContext_wyndell context;
    context.mDesc = vynNetMsgDesc(dtl::NewRefCounted<vyn::CNetMsgDesc>());
    comQueryMgr manager(dtl::NewRefCounted<com::CQueryMgr>());
    vynQueueManager noQueues; // the target updates the manager itself
    Require(manager.IsOk() && manager.Get()->Init(noQueues));
    TCounter counter;
    const com::IQueryExec::TResultDelegate done(&counter, &TCounter::Done);
    const char* types[] = {"login", "ReportScore", "RequestAchievements"};
    std::vector<comQuery> queries;
    for (const char* type : types) {
        Require(manager.RegistryExec(com::CQueryExec_wyndell::Factory(), HStr(type), &context));
        queries.push_back(manager.CreateQuery(HStr(type), nullptr, done));
        Require(queries.back().IsOk());
    }
    manager.Get()->Update(); // sent (nowhere: no connection) and waiting
    Require(Waiting(context.mDesc) == 3);

    vynNetConnection none;
    for (int pass = 0; pass < 2; ++pass) {
        vyn::ProcessMessage(none, nullptr, context.mDesc, payload);
        manager.Get()->Update();
        Require(counter.mDone <= 1);
        Require(Waiting(context.mDesc) == 3u - static_cast<unsigned>(counter.mDone));
    }
    for (const comQuery& q : queries) manager.CancelQuery(q, HStr("TIME_OUT"));
    manager.Get()->Update();
    Require(counter.mDone == 3);
    Require(Waiting(context.mDesc) == 0);
    return 0;
}
