#pragma once
// Doubles for the own back end's tests: a talker connection that records
// what is sent instead of sending it, and helpers that read a sent payload
// and write an answer payload.

#include <string>
#include <vector>

#include "com/ComParams.h"
#include "com/wyndell/wyndellGID.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetMsgReg.h"

namespace qor::comtest {

// A connection of the talking kind whose sends are kept: the message name,
// the payload read back as a resource, the flags.
class CRecordingTalker final : public vyn::CNetConnection {
public:
    struct TSent {
        std::string mName;
        res::CUnmanagedRes mPayload;
        std::uint32_t mFlags = 0;
    };

    // A started connection on a registry of its own, bound to `out`.
    static CRecordingTalker* Make(vynNetConnection* out)
    {
        auto* talker = dtl::NewRefCounted<CRecordingTalker>();
        *out = vynNetConnection(talker);
        vynNetMsgReg registry;
        if (!registry.Init(kNetPeerTalker) || !talker->Init(TResultDelegate(), registry)) return nullptr;
        return talker;
    }
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override
    {
        TSent sent;
        sent.mName = desc.MsgStrId().c_str();
        (void)payload.LoadRes(&sent.mPayload);
        sent.mFlags = flags;
        mSent.push_back(sent);
        return true;
    }
    bool Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags) override
    {
        return Send(desc, payload, flags);
    }

    std::vector<TSent> mSent;
};

// The answer payload {"Id": id, "Result": fill's dictionary}; without fill
// there is no "Result".
template <class F> vynNetData Answer(int id, F&& fill, bool withResult = true)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    (void)root.AddPair(static_cast<const vyn::HashString<vyn::CHStrMgrNS>&>(com::wyn::gid_Id), id);
    if (withResult) {
        res::EditResRef result = doc.Create(res::eDict);
        fill(result);
        (void)root.AddPair(static_cast<const vyn::HashString<vyn::CHStrMgrNS>&>(com::wyn::gid_Result), result);
    }
    res::CUnmanagedRes out;
    (void)doc.Binarize(out);
    return vynNetData(out);
}

// A generic response as an answer.
inline vynNetData GenericAnswer(int id, bool ok)
{
    return Answer(id, [&](res::EditResRef& r) { com::CreateGenericResponse(&r, ok, {}, {}); });
}

// Hands `payload` to the descriptor's responses as the connection does.
inline void Deliver(vynNetConnection connection, vynNetMsgDesc desc, vynNetData payload)
{
    vyn::ProcessMessage(connection, nullptr, desc, payload);
}

} // namespace qor::comtest
