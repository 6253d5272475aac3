/*
 * Passes the loading module's requests on to the application's services. Each call looks its
 * service up again and tests it for null, so nothing is cached between calls. Without the service
 * a query gives a plain fallback and a command does nothing.
 */
#include "game/LoaderHost.h"

#include "sound/SoundManager.h"
#include "gfx/gui/gfxGui.h"
#include "gui/base/CContext.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"

namespace qor {

ILoaderHost::HStrNS CAppLoaderHost::GetCurrentStateName() const
{
    const CGameStates* states = mApp.GetService<CGameStates>();
    return states ? states->GetCurrentStateName() : HStrNS();
}

void CAppLoaderHost::RaiseAction(const HStrNS& action)
{
    // The result is dropped, so the caller does not learn whether the action was taken.
    if (CGameStates* states = mApp.GetService<CGameStates>()) (void)states->RaiseAction(action);
}

void CAppLoaderHost::MoveFirstLayerDown()
{
    // The GUI system, its context and the context's graphics GUI can each be absent, so they are
    // tested in turn.
    gui::CGuiSystem* gui = mApp.GetGuiSystem();
    gui::CContext* context = gui ? gui->GetContext() : nullptr;
    if (!context || !context->mGfxGui) return;
    gfxGuiLayer layer = context->mGfxGui->GetLayerByIdx(0);
    (void)context->mGfxGui->MoveDown(layer);
}

const char* CAppLoaderHost::Translate(const char* key)
{
    CTranslate* translate = mApp.GetService<CTranslate>();
    // The fallback is the caller's own pointer and lives only as long as `key` does.
    return translate ? translate->Translate(key) : key;
}

void CAppLoaderHost::LoadMusic(const HStrNS& name, std::uint32_t slot)
{
    if (CSoundManager* sound = mApp.GetService<CSoundManager>()) sound->LoadMusic(name, slot);
}

} // namespace qor
