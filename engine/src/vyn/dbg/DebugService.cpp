// The debug services' base: subscriptions and the replay ring.
#include "vyn/dbg/DebugService.h"

#include <cstring>

#include "vyn/mem/memory.h"

namespace qor::vyn::dbg {

namespace {
constexpr int kDebugCategory = 2;
}

CDebugService::~CDebugService() { End(); }

bool CDebugService::Init(CDebugMgr* mgr, const HashString<CHStrMgrNS>& name, bool buffered)
{
    End();
    // The fields are reset by hand because End returns early on a service that was never
    // initialized.
    mMgr = nullptr;
    mName = HashString<CHStrMgrNS>();
    mBuffer = nullptr;
    mBufferSize = mBufferHead = mBufferTail = 0;
    // Set before the checks, so that End does its clean-up when one of them fails.
    mInitialized = true;
    if (!mgr || name.IsEmpty()) {
        End();
        return false;
    }
    if (buffered) {
        void* block = mem::Alloc(sizeof(TBufferedMsg) * kRingSlots, kDebugCategory);
        if (!block) {
            End();
            return false;
        }
        mBuffer = static_cast<TBufferedMsg*>(block);
        // The block is raw memory; each slot is constructed in place before SaveToBuffer tests its
        // storage and capacity.
        for (int i = 0; i < kRingSlots; ++i) ::new (&mBuffer[i]) TBufferedMsg();
        mBufferSize = kRingSlots;
    }
    // The name must be set before registering, since the network manager reads it at once for the
    // published list.
    mName = name;
    mMgr = mgr;
    mgr->RegisterService(this);
    return true;
}

void CDebugService::End()
{
    if (!mInitialized) return;
    mClients.clear();
    // From here on the manager cannot reach this service, so the rest can be taken apart.
    if (mMgr) mMgr->UnregisterService(this);
    mName = HashString<CHStrMgrNS>();
    mMgr = nullptr;
    for (int i = 0; i < mBufferSize; ++i) mem::Free(mBuffer[i].mData);
    mem::Free(mBuffer);
    mBuffer = nullptr;
    mBufferSize = mBufferHead = mBufferTail = 0;
    mInitialized = false;
}

void CDebugService::NewClient(void*) {}

// A client that never subscribed is simply not found.
void CDebugService::ClientLost(void* client) { UnSuscribeClient(client); }

void* CDebugService::CreateMsgId(const char* name, bool resource)
{
    return mMgr ? mMgr->CreateMsgId(name, resource) : nullptr;
}

void* CDebugService::AddResponse(const char* name, const CDebugMgr::TRawResponse& response)
{
    return mMgr ? mMgr->AddResponse(name, response) : nullptr;
}

void CDebugService::RemoveResponse(void* msgId, const CDebugMgr::TRawResponse& response)
{
    if (mMgr) mMgr->RemoveResponse(msgId, response);
}

void* CDebugService::AddResResponse(const char* name, const CDebugMgr::TResResponse& response)
{
    return mMgr ? mMgr->AddResResponse(name, response) : nullptr;
}

void CDebugService::RemoveResResponse(void* msgId, const CDebugMgr::TResResponse& response)
{
    if (mMgr) mMgr->RemoveResResponse(msgId, response);
}

bool CDebugService::IsSubscribed(void* client) const
{
    for (std::uint32_t i = 0; i < mClients.size(); ++i)
        if (mClients[i] == client) return true;
    return false;
}

void CDebugService::Send(void* msgId, const void* data, int size)
{
    // Stored even when nobody is subscribed, so a tool that subscribes later still gets the
    // message.
    SaveToBuffer(msgId, data, size);
    for (std::uint32_t i = 0; i < mClients.size(); ++i) Send(msgId, data, size, mClients[i]);
}

void CDebugService::Send(void* msgId, const void* data, int size, void* client)
{
    // A client that is not subscribed gets nothing, and the caller is not told.
    if (mMgr && IsSubscribed(client)) mMgr->Send(msgId, data, size, client);
}

// Resources are not put in the ring, so a late subscriber does not receive earlier ones.
void CDebugService::Send(void* msgId, const res::CRes& res)
{
    for (std::uint32_t i = 0; i < mClients.size(); ++i) Send(msgId, res, mClients[i]);
}

void CDebugService::Send(void* msgId, const res::CRes& res, void* client)
{
    if (mMgr && IsSubscribed(client)) mMgr->Send(msgId, res, client);
}

bool CDebugService::SuscribeClient(void* client)
{
    // A repeated subscription succeeds without a second replay.
    if (IsSubscribed(client)) return true;
    if (!mClients.push_back(client)) return false;
    // The replay has to follow the insertion, because Send skips clients that are not subscribed.
    SendBufferedMessages(client);
    return true;
}

void CDebugService::UnSuscribeClient(void* client)
{
    for (std::uint32_t i = 0; i < mClients.size(); ++i) {
        if (mClients[i] != client) continue;
        mClients.erase(mClients.begin() + i);
        // One removal is enough: SuscribeClient never lists a client twice.
        return;
    }
}

bool CDebugService::ConnectedClients() const { return mMgr && mMgr->ConnectedClients(); }

void CDebugService::SaveToBuffer(void* msgId, const void* data, int size)
{
    if (mBufferSize == 0 || size < 0) return;
    TBufferedMsg& slot = mBuffer[mBufferTail];
    // Storage that is large enough is reused: a slot of capacity 100 takes a 40-byte message
    // without allocating, and mSize records the 40.
    if (slot.mCapacity < size) {
        mem::Free(slot.mData);
        slot.mData = nullptr;
        slot.mCapacity = 0;
    }
    if (!slot.mData && size > 0) {
        slot.mData = static_cast<unsigned char*>(mem::Alloc(static_cast<unsigned int>(size), kDebugCategory));
        // Without storage the message is not kept; the slot stays as it was
        // so the ring never replays bytes it does not hold.
        if (!slot.mData) return;
        slot.mCapacity = size;
    }
    slot.mMsgId = msgId;
    slot.mSize = size;
    if (size > 0) std::memcpy(slot.mData, data, static_cast<std::size_t>(size));
    mBufferTail = (mBufferTail + 1) % mBufferSize;
    // One slot always stays free, so that equal indices mean empty. With 4 slots, head 0 and tail
    // 3, a new message fills slot 3, the tail wraps to 0 and the head moves to 1: the oldest is
    // given up and three remain.
    if (mBufferTail == mBufferHead) mBufferHead = (mBufferHead + 1) % mBufferSize;
}

void CDebugService::SendBufferedMessages(void* client)
{
    if (mBufferSize == 0) return;
    // Runs from the oldest message to the newest, so the client sees them in the order they were
    // sent.
    for (int i = mBufferHead; i != mBufferTail; i = (i + 1) % mBufferSize)
        Send(mBuffer[i].mMsgId, mBuffer[i].mData, mBuffer[i].mSize, client);
}

int CDebugService::GetBufferedCount() const
{
    // Adding the size keeps the difference from going negative after a wrap: size 8, head 6 and
    // tail 2 give (2 - 6 + 8) % 8 = 4.
    return mBufferSize == 0 ? 0 : (mBufferTail - mBufferHead + mBufferSize) % mBufferSize;
}

} // namespace qor::vyn::dbg
