// The game application's logic step: every part that moves by the fixed
// step, in one list. It lives above the services because it steps one of
// them (the game states).
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "vyn/input/Input.h"

namespace qor {

// A request a module makes during a step (a state change, a moved scene
// object, an animation asked of a state machine) is animated by the scene
// update at the end of the same step.
void CGameApp::RunLogicStep(const TStepRecord& step)
{
    // Input first, so that the states and modules see this step's events.
    vyn::input::Update(step.mStartMs);
    // The states' clock runs before the modules: a module the state it
    // leaves disables is not stepped again, one the new state enables is
    // first stepped in the next step.
    if (CGameStates* states = GetService<CGameStates>()) states->Update(step);
    if (mModuleManager) mModuleManager->StepModules(step);
    if (mEngine) mEngine->UpdateScene(step);
}

} // namespace qor
