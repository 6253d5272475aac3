// The game-service community user (com/gcenter/CUser_GCenter.h).
#include "com/gcenter/CUser_GCenter.h"

namespace qor::com {

CUser_GCenter::~CUser_GCenter() { CUser_GCenter::End(); }

// Clear also wipes the nick and both flags, so callers set those after Init. The id is stored
// after Clear, which would empty it.
bool CUser_GCenter::Init(HStr playerId)
{
    End();
    Clear();
    const bool ok = IUser::Init();
    mPlayerId = playerId;
    if (!ok) End();
    return ok;
}

void CUser_GCenter::Clear()
{
    mNick = HStr();
    mPlayerId = HStr();
    mFriend = false;
    mOnline = false;
}

void CUser_GCenter::End()
{
    if (mInit) IUser::End();
}

} // namespace qor::com
