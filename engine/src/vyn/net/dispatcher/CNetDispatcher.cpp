// The dispatcher base.
#include "vyn/net/dispatcher/CNetDispatcher.h"

#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetMsgLog.h"
#include "vyn/net/msg/NetRawMsg.h"
#include "vyn/mem/memory.h"
#include "vyn/time/CQueueManager.h"

namespace qor::vyn {

// Sends protocol messages over a socket and turns received bytes back into messages. Outgoing ones
// keep their order through a pending queue that the polling task retries. Incoming ones go from
// OnReceivedData into one of two receive buffers and through ProcessMsgBuffer to the bound
// responses. A response may end the dispatcher in mid-call, so the receiving loops check mInit,
// and Destroy puts off the deletion while mBusy is above zero.
CNetDispatcher::~CNetDispatcher() { CNetDispatcher::End(); }

void CNetDispatcher::Destroy(CNetDispatcher* dispatcher)
{
    if (!dispatcher) return;
    // Ending happens at once in both cases; only freeing the memory can wait for the running
    // report.
    dispatcher->End();
    if (dispatcher->mBusy > 0)
        dispatcher->mDoomed = true;
    else
        mem::Delete(dispatcher);
}

// Closes one level of reporting and deletes a doomed dispatcher at the outermost one. With two
// levels open, the first call takes mBusy from 2 to 1 and returns true, the second reaches 0 and
// deletes. After false the caller must not touch the object again.
bool CNetDispatcher::LeaveReport()
{
    if (--mBusy > 0 || !mDoomed) return true;
    mem::Delete(this);
    return false;
}

bool CNetDispatcher::Init(vynNetMsgReg& registry, CNetConnection* owner)
{
    End();
    // Set before anything can fail, because End does nothing while it is false.
    mInit = true;
    mRegistry = registry;
    mOwner = owner;
    if (!mRecv[0].Init(kRecvBufferBytes, registry) || !mRecv[1].Init(kRecvBufferBytes, registry)) {
        End();
        return false;
    }
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(vynQueueManager::eNormal,
                                                      vynTask::TDelegate(this, &CNetDispatcher::Update), dtl::any_ptr(),
                                                      HashString<CHStrMgrNS>("DispatcherAccepted"));
    mTask.SetPolling(true);
    return true;
}

void CNetDispatcher::End()
{
    if (!mInit) return;
    // The task holds a delegate to this object, so it must be gone before the object is.
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = vynTask();
    mInit = false;
}

vynNetMsgDesc CNetDispatcher::AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId elementTypeId,
                                     std::uint16_t elementSize)
{
    return mRegistry.AddMsg(name, elementTypeId, elementSize);
}

std::int32_t CNetDispatcher::FillMessageTable(const TListenerInfoMsg* records, std::int32_t count)
{
    return mRegistry.FillMessageTable(records, count);
}

vynTask::EState CNetDispatcher::Update(int, vynTask, dtl::any_ptr&)
{
    (void)SendPending_ProtocolMsg();
    return vynTask::eRunning;
}

// True means sent or queued. False means the descriptor has no message id, or the message could
// neither be sent nor stored.
bool CNetDispatcher::Send_ProtocolMsg(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    if (desc.MsgId() == kNetMsgIdNone) return false;
    // While older messages still wait, a new one joins the queue behind them and cannot overtake
    // them.
    if (!SendPending_ProtocolMsg()) return SavePending_ProtocolMsg(desc, payload, flags);
    if (Send_LowLevel(desc, payload, flags)) return true;
    return SavePending_ProtocolMsg(desc, payload, flags);
}

bool CNetDispatcher::SendPending_ProtocolMsg()
{
    while (!mPending.empty()) {
        const TBufferItem item = mPending[0];
        // Stops at the first message that does not go out; it stays at the front and holds back
        // the rest until the next try.
        if (item.mDesc.MsgId() == kNetMsgIdNone || !Send_LowLevel(item.mDesc, item.mPayload, item.mFlags)) break;
        mPending.erase(mPending.begin());
    }
    return mPending.empty();
}

bool CNetDispatcher::SavePending_ProtocolMsg(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // A full queue refuses the new message and keeps the older ones.
    if (mPending.size() >= kPendingMax) return false;
    return mPending.push_back(TBufferItem{desc, payload, flags}) != nullptr;
}

bool CNetDispatcher::ProcessMsgBuffer(std::uint32_t index)
{
    if (index >= 2) return true;
    // Holds the owner for the whole loop, since a response may drop the last other handle to it.
    vynNetConnection connection(mOwner);
    CRecvBuffer& buffer = mRecv[index];
    for (vynNetMsgDesc desc = buffer.NextMsgDesc(); desc.IsOk(); desc = buffer.NextMsgDesc()) {
        const vynNetMsgHeader* header = nullptr;
        vynNetData payload;
        (void)buffer.ReadNextMsg(&header, &payload, &mScrambler); // a rejected payload arrives unbound
        // Responses get a header they may write to, so they receive a copy; a missing header
        // becomes a default one.
        vynNetMsgHeader copy = header ? *header : vynNetMsgHeader();
        ProcessMessage(connection, &copy, desc, payload);
        if (!mInit) break; // a response ended this dispatcher
    }
    return true;
}

bool CNetDispatcher::OnReceivedData(std::uint32_t index)
{
    if (index >= 2 || !mSocket.IsOk()) return true;
    CRecvBuffer& buffer = mRecv[index];
    // A socket may hold more than the buffer takes at once: what is left is
    // taken in turns, each after the messages before it were handed on.
    for (;;) {
        const std::int32_t waiting = mSocket.DataToReceive(index);
        std::int32_t n = 0;
        if (waiting > 0) {
            (void)buffer.SpaceNeeded(waiting); // when it cannot make room for all, it takes what fits
            // The write pointer is fetched after SpaceNeeded, which may rearrange the buffer, and
            // Receive is limited to the space that is really free.
            if (std::uint8_t* at = buffer.WriteBufferPtr()) n = mSocket.Receive(index, at, buffer.FreeSize());
            if (n > 0) buffer.WrittenData(n);
        }
        (void)ProcessMsgBuffer(index);
        // With 5000 bytes waiting and 2000 free, n is 2000 and the loop goes round again once the
        // messages are handed on. It ends when all that was waiting has been taken, when nothing
        // could be read, or when a response ended the dispatcher or its socket.
        if (n <= 0 || n >= waiting || !mInit || !mSocket.IsOk()) return true;
    }
}

bool CNetDispatcher::Send_LowLevel(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    if (desc.MsgId() == kNetMsgIdNone) return false;
    CNetRawMsg raw(desc, payload, flags, &mScrambler);
    const std::uint32_t source = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this));
    // A negative result from the socket counts as failure, and Send_ProtocolMsg then stores the
    // message for a later try.
    if (raw.IsOk() && mSocket.Send(raw.Data(), raw.Size(), flags) >= 0) {
        NetLogMessage(source, SendText(), desc, payload);
        return true;
    }
    NetLogMessage(source, ErrorText(), desc, payload);
    return false;
}

} // namespace qor::vyn
