// libFuzzer target: arbitrary bytes as a "RemoteCommand" resource (a binary
// document, or with a leading 'T' a text one), run by the real command
// service with "help" and the inspection commands over a small scene of
// property tables. Nothing may crash, every output must fit one message,
// and no file id the scene holds may point outside the game's data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "res/resFileId.h"
#include "res/util_io.h"
#include "vyn/bindings/Expose.h"
#include "vyn/dbg/DebugServices.h"
#include "vyn/net/msg/NetData.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Keeps the "RemoteCommand" answer and checks every output it is asked to send.
class CCheckingMgr : public vyn::dbg::CDebugMgr {
public:
    void* CreateMsgId(const char* name, bool) override { return const_cast<char*>(name); }
    void* AddResResponse(const char*, const TResResponse& response) override
    {
        mResponse = response;
        return this;
    }
    void RemoveResResponse(void*, const TResResponse&) override { mResponse = TResResponse(); }
    void Send(void*, const res::CRes& res, void*) override
    {
        const vyn::CNetData payload(res);
        Require(!payload.IsFailed());
        ++mOutputs;
    }
    bool ConnectedClients() const override { return true; }
    TResResponse mResponse;
    int mOutputs = 0;
};

struct TWorld {
    CCheckingMgr mMgr;
    vyn::dbg::CDebugServices mServices;
    CPropTable mScene, mPuck;
    int mClient = 0;
};
TWorld* gWorld = nullptr;

vynBindedObj Bound(CPropTable& table)
{
    vynBindedObj bound;
    bound._init(dtl::TypeId<TPropTableImp>(), nullptr, table.GetImp(), table.GetImp());
    return bound;
}

bool InsideData(const resFileId& file)
{
    char name[1024];
    if (!file.GetFullName(name, sizeof(name))) return true;
    if (name[0] == '/') return false;
    // A ".." step leaves the data; two dots inside a name ("a..b") do not.
    for (const char* step = name; *step;) {
        const char* end = step + std::strcspn(step, "/\\");
        if (end - step == 2 && step[0] == '.' && step[1] == '.') return false;
        step = *end ? end + 1 : end;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Require(vyn::Init(nullptr));
    gWorld = new TWorld();
    gWorld->mServices.SetMgrFactory([](void* mgr) -> vyn::dbg::CDebugMgr* { return static_cast<CCheckingMgr*>(mgr); },
                                    &gWorld->mMgr);
    Require(gWorld->mServices.Init(nullptr) == 1);
    Require(gWorld->mMgr.SuscribeClient(HStr("Command"), &gWorld->mClient));
    Require(gWorld->mPuck.MakeImp() && gWorld->mScene.MakeImp());
    gWorld->mPuck.Add(HStr("Speed"), 2.5f);
    gWorld->mScene.Add(HStr("Lives"), 3);
    gWorld->mScene.Add(HStr("Team"), HStr("home"));
    gWorld->mScene.Add(HStr("Pos"), GVec3<float>(1, 2, 3));
    gWorld->mScene.Add(HStr("Map"), resFileId("maps/rink.grp"));
    gWorld->mScene.Add(HStr("Puck"), Bound(gWorld->mPuck));
    vynExpose::AttachObject(Bound(gWorld->mScene), HStr("Tree"), HStr("Scene"), HStr("Left"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFF) return 0;
    res::CUnmanagedRes request;
    bool loaded;
    if (size > 0 && data[0] == 'T') {
        vyn::CMemInputStream in(data + 1, static_cast<unsigned int>(size - 1));
        loaded = res::CTextParser::Load(&in, request);
    } else {
        vyn::CMemInputStream in(data, static_cast<unsigned int>(size));
        loaded = res::LoadRes(&in, request);
    }
    if (!loaded) return 0;
    if (gWorld->mMgr.mResponse) gWorld->mMgr.mResponse(&gWorld->mClient, res::CResLock(&request));
    const CPropTableConst& scene = gWorld->mScene;
    for (std::uint32_t i = 0; i < scene.GetSize(); ++i)
        if (const resFileId* file = scene.GetValueAs<resFileId>(i)) Require(InsideData(*file));
    return 0;
}
