// The rink stage of loading: the rink's scene made ready for play, the
// scoreboard's picture, the rink dressed in the wave's team colours and its
// lens flares.
//
// The scenery description itself is the scene manager's from the start of
// the program (the title screens stand on the same rink), so the stage does
// not read it again: its trigger "Init20" brings in what play adds to the
// first scene (the team flags of "rink_2").
#include "game/BrevinarGame.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/RinkScoreboard.h"
#include "game/ZFCustomizer.h"
#include "gui/game/Settings.h"

namespace qor {

void CBrevinarGame::LoadPlayfield()
{
    if (!mPlayfield) return;
    if (mServices) mServices->SendTrigger("Init20");
    if (mGfxManager.IsOk()) mRinkLogoTexture = mGfxManager.GetTexture(resFileId(kScoreboardLogo));
    if (mCustomizer && mServices && mGfxManager.IsOk()) {
        const std::uint32_t team = mSettings ? SettingAsIndex(mSettings->GetTReal(HStrNS("selected_team"))) : 0u;
        (void)mPlayfield->CustomizeByTeams(
            mGfxManager, mServices->GetSceneGroup("rink"), mServices->GetSceneGroup("rink_2"),
            mCustomizer->GetTeamRinkLogo(mOpponentTeam), mCustomizer->GetTeamRinkFlag(team),
            mCustomizer->GetTeamRinkFlag(mOpponentTeam));
    }
    (void)mPlayfield->AddLensFlares();
}

} // namespace qor
