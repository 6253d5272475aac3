// The session's platform-side objects (com/gcenter/CSession_GCenter.h).
#include <string>

#include "com/gcenter/CSession_GCenter.h"
#include "com/gcenter/sqlite/GameSvc.h"

namespace qor::com {

namespace {
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
} // namespace

// Asks the service to sign in and passes the result to the exec linked at that time; without one
// the call does nothing.
void SessionLogin_GameCenterManager::authenticateLocalUser()
{
    if (!mQueryExec) return;
    // The completion keeps the object alive until it ran; the link tells
    // whether anybody still waits for it.
    dtl::CRefPtr<SessionLogin_GameCenterManager> self(this);
    gcsvc::CGameSvc& svc = gcsvc::CGameSvc::Shared();
    // Capturing svc by reference is sound because the shared service is never destroyed.
    svc.Authenticate([self, &svc](gcsvc::TSvcError error) {
        CQueryExec_SessionLogin_GCenter* exec = self->mQueryExec;
        if (!exec) return;
        if (error.IsError()) {
            // The flag separates a connection failure from other refusals.
            exec->CallBackLogin_Error(error.IsConnection());
            return;
        }
        exec->CallBackLogin_Ok(HStr(svc.PlayerId().c_str()), HStr(svc.Alias().c_str()));
    });
}

SessionLogin_GameCenterManagerStatic::~SessionLogin_GameCenterManagerStatic() { UnLink(); }

void SessionLogin_GameCenterManagerStatic::UnLink()
{
    mSession = nullptr;
    if (mObserverId) gcsvc::CGameSvc::Shared().RemoveAuthObserver(mObserverId);
    mObserverId = 0;
}

void SessionLogin_GameCenterManagerStatic::registerForAuthenticationNotification()
{
    // An id other than 0 means already registered, so a repeated call does not add a second
    // observer.
    if (mObserverId) return;
    // The observer holds this reference, so the object lives on at least until UnLink removes the
    // registration.
    dtl::CRefPtr<SessionLogin_GameCenterManagerStatic> self(this);
    mObserverId = gcsvc::CGameSvc::Shared().AddAuthObserver([self] { self->authenticationChanged(); });
}

void SessionLogin_GameCenterManagerStatic::authenticationChanged()
{
    // UnLink clears mSession, so a notification already under way after it reaches nobody.
    if (mSession) mSession->CallLoginStatusChanged(gcsvc::CGameSvc::Shared().IsAuthenticated());
}

} // namespace qor::com
