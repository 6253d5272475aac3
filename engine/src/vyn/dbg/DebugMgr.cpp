// The debug manager without transport: the registry of services and the
// fan-out of client events.
#include "vyn/dbg/DebugMgr.h"

#include "vyn/dbg/DebugService.h"

namespace qor::vyn::dbg {

CDebugMgr* CDebugMgr::s_pDefaultInstance = nullptr;

// When this runs, a derived part is already destroyed, so the call reaches the base End, which
// does nothing if the derived destructor has ended the manager.
CDebugMgr::~CDebugMgr() { End(); }

bool CDebugMgr::Init()
{
    // A repeated Init starts again from an empty registry.
    End();
    mInitialized = true;
    return true;
}

void CDebugMgr::End()
{
    if (!mInitialized) return;
    // The list holds plain pointers: services are forgotten here, not deleted.
    mServices.clear();
    mInitialized = false;
}

void CDebugMgr::RegisterService(CDebugService* service)
{
    // A registration without room leaves the service unreachable by name;
    // its own sends still work.
    (void)mServices.push_back(service);
}

void CDebugMgr::UnregisterService(CDebugService* service)
{
    // The index moves only when nothing was erased, because erase shifts the next entry into place
    // i. With [a, s, s] both copies of s go while i stays at 1.
    for (std::uint32_t i = 0; i < mServices.size();) {
        if (mServices[i] == service)
            mServices.erase(mServices.begin() + i);
        else
            ++i;
    }
}

CDebugService* CDebugMgr::FindService(const HashString<CHStrMgrNS>& name) const
{
    // When two services share a name, the one registered first answers.
    for (std::uint32_t i = 0; i < mServices.size(); ++i)
        if (mServices[i]->Name() == name) return mServices[i];
    return nullptr;
}

bool CDebugMgr::SuscribeClient(const HashString<CHStrMgrNS>& name, void* client)
{
    CDebugService* service = FindService(name);
    // An unknown name gives the same false as a service that has no room for the client.
    return service ? service->SuscribeClient(client) : false;
}

void CDebugMgr::NewClientConnected(void* client)
{
    // Every registered service is told, whether or not the client will subscribe to it.
    for (std::uint32_t i = 0; i < mServices.size(); ++i) mServices[i]->NewClient(client);
}

void CDebugMgr::ClientLost(void* client)
{
    for (std::uint32_t i = 0; i < mServices.size(); ++i) mServices[i]->ClientLost(client);
}

void* CDebugMgr::CreateMsgId(const char*, bool) { return nullptr; }
void CDebugMgr::Send(void*, const void*, int) {}
void CDebugMgr::Send(void*, const void*, int, void*) {}
void CDebugMgr::Send(void*, const res::CRes&) {}
void CDebugMgr::Send(void*, const res::CRes&, void*) {}
void* CDebugMgr::AddResponse(const char*, const TRawResponse&) { return nullptr; }
void CDebugMgr::RemoveResponse(void*, const TRawResponse&) {}
void* CDebugMgr::AddResResponse(const char*, const TResResponse&) { return nullptr; }
void CDebugMgr::RemoveResResponse(void*, const TResResponse&) {}
bool CDebugMgr::ConnectedClients() const { return false; }

} // namespace qor::vyn::dbg
