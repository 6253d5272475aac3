// The running application's module manager. Kept apart from the manager so
// that a program using a manager of its own needs no application.
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"

namespace qor {

CGameModuleManager* CGameModuleManager::GetService()
{
    return CGameApp::mInstance ? CGameApp::mInstance->mModuleManager : nullptr;
}

} // namespace qor
