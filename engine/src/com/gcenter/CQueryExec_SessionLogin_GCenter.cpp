// The login executor of the game-service session
// (com/gcenter/CSession_GCenter.h).
#include "com/ComParams.h"
#include "com/gcenter/CSession_GCenter.h"
#include "res/EditRes.h"

namespace qor::com {

CQueryExec_SessionLogin_GCenter::~CQueryExec_SessionLogin_GCenter() { CQueryExec_SessionLogin_GCenter::End(); }

bool CQueryExec_SessionLogin_GCenter::Init(const IQueryExecContext* context)
{
    End();
    Clear();
    const bool ok = IQueryExec::Init(context);
    if (!ok) End();
    return ok;
}

void CQueryExec_SessionLogin_GCenter::Clear()
{
    mStarted = 0;
    mFinished = false;
    mManager.reset();
}

void CQueryExec_SessionLogin_GCenter::DropManager()
{
    if (!mManager) return;
    mManager->UnLink();
    mManager.reset();
}

void CQueryExec_SessionLogin_GCenter::End()
{
    if (!mInit) return;
    DropManager();
    IQueryExec::End();
}

void CQueryExec_SessionLogin_GCenter::Update()
{
    if (mStarted != 0) return;
    mManager = dtl::CRefPtr<SessionLogin_GameCenterManager>(dtl::NewRefCounted<SessionLogin_GameCenterManager>());
    if (!mManager) {
        CallBackLogin_Error(false);
        return;
    }
    mManager->Link(this);
    mManager->authenticateLocalUser();
    mStarted = 1;
}

void CQueryExec_SessionLogin_GCenter::Cancel(const HStr& reason)
{
    if (mFinished) return;
    DropManager();
    SetCanceledResult(reason);
    mFinished = true;
}

void CQueryExec_SessionLogin_GCenter::CallBackLogin_Ok(const HStr& playerId, const HStr& nick)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    CreateLoginResponse(&root, true, playerId, nick);
    if (mQuery.Get()) mQuery.Get()->SetResult(doc);
    mFinished = true;
}

void CQueryExec_SessionLogin_GCenter::CallBackLogin_Error(bool connectionError)
{
    if (connectionError)
        SetResultErrorAndFinish(HStr("CANT_NOT_CONNECT_COMM"), HStr("En Gcenter devolvio un error de conexion"));
    else
        SetResultErrorAndFinish(HStr(),
                                HStr("El usuario pulso el boton de cancel en la pantalla de login en el gcenter"));
}

void CQueryExec_SessionLogin_GCenter::SetResultErrorAndFinish(const HStr& code, const HStr& text)
{
    SetGenericResultError(code, text);
    mFinished = true;
}

} // namespace qor::com
