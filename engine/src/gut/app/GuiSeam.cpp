// Do-nothing defaults of the GUI system and the game-data manager.
#include "gut/app/GuiSeam.h"

namespace qor::gui {

void CGameDataManager::AddProvider(IGameDataProvider* provider)
{
    if (!provider)
        return;
    const HStrNS id = provider->GetId();
    unsigned int at = 0;
    for (; at < mProviders.size(); ++at) {
        if (mProviders[at] == provider)
            return;
        if (id < mProviders[at]->GetId())
            break;
    }
    (void)mProviders.insert(mProviders.begin() + at, provider); // without room the provider is not registered
}

IGameDataProvider* CGameDataManager::FindProvider(const HStrNS& id) const
{
    for (unsigned int i = 0; i < mProviders.size(); ++i)
        if (mProviders[i]->GetId() == id)
            return mProviders[i];
    return nullptr;
}

bool CGameDataManager::Save(const vyn::io::CFileId&) { return false; }

bool CGuiSystem::Init(gal::CRenderAPI* renderAPI, res::CResManager* resManager, CGameDataManager* dataManager)
{
    mRenderAPI = renderAPI;
    mResManager = resManager;
    mGameDataManager = dataManager;
    return true;
}

void CGuiSystem::UpdateScheduled(unsigned int, vyn::time::CScheduler&) {}

void CGuiSystem::RenderScheduled(unsigned int, vyn::time::CScheduler&) {}

bool CGuiSystem::OnInputEvent(const vyn::input::TInputEvent&) { return false; }

} // namespace qor::gui
