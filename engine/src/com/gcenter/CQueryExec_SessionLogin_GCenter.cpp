// The login executor of the game-service session
// (com/gcenter/CSession_GCenter.h).
#include "com/ComParams.h"
#include "com/gcenter/CSession_GCenter.h"
#include "res/EditRes.h"

namespace qor::com {

// Logs the local player in through the platform-side manager: Update starts the authentication,
// and the callbacks turn its outcome into a login response or an error result.
CQueryExec_SessionLogin_GCenter::~CQueryExec_SessionLogin_GCenter() { CQueryExec_SessionLogin_GCenter::End(); }

void CQueryExec_SessionLogin_GCenter::End()
{
    if (!mInit) return;
    DropManager();
    IQueryExec::End();
}

void CQueryExec_SessionLogin_GCenter::Update()
{
    if (mState != 0) return;
    if (!MakeManager()) return CallBackLogin_Error(false);
    mManager->authenticateLocalUser();
    mState = 1;
}

void CQueryExec_SessionLogin_GCenter::CallBackLogin_Ok(const HStr& playerId, const HStr& nick)
{
    // The response is built in a local document, so it must be handed to StoreAndFinish before
    // this method returns.
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    CreateLoginResponse(&root, true, playerId, nick);
    StoreAndFinish(doc);
}

void CQueryExec_SessionLogin_GCenter::CallBackLogin_Error(bool connectionError)
{
    // Only a connection error carries a code; the other case is told by its text, a login
    // cancelled by the player.
    if (connectionError)
        SetResultErrorAndFinish(HStr("CANT_NOT_CONNECT_COMM"), HStr("En Gcenter devolvio un error de conexion"));
    else
        SetResultErrorAndFinish(HStr(),
                                HStr("El usuario pulso el boton de cancel en la pantalla de login en el gcenter"));
}

} // namespace qor::com
