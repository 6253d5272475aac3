/*
 * Connects two triggers of the game states to the game modes service and answers them by raising
 * actions. WaveComplete passes the event on and reports it done, while NextWave chooses between
 * another wave and the end of the current mode's challenge. AddWaveTriggers registers the object
 * as a service before binding its methods, and the object must live as long as the triggers can
 * fire.
 */
#include "Startup/WaveTriggers.h"

#include "game/GameModeIds.h"
#include "game/ZFGameModes.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

namespace {

void Answer(qor::CGameApp& app, const char* action)
{
    if (auto* states = app.GetService<qor::CGameStates>()) (void)states->RaiseAction(qor::CGameApp::HStrNS(action));
}

} // namespace

void CWaveTriggers::WaveComplete()
{
    if (auto* modes = mApp.GetService<qor::CZFGameModes>()) modes->WaveComplete();
    // Raised even when there is no game modes service, unlike in NextWave, which then raises
    // nothing.
    Answer(mApp, "WAVECOMPLETEDONE");
}

void CWaveTriggers::NextWave()
{
    auto* modes = mApp.GetService<qor::CZFGameModes>();
    if (!modes) return;
    qor::EGameMode mode = qor::EGameMode::WaveTest;
    (void)qor::GameModeFromNumber(modes->GetCurrentMode(), mode);
    // Null means that there is more to play. In Endurance, for example, it stays null until all
    // challenges are complete; then it names ENDURANCECOMPLETE, and the score is sent before that
    // action is raised.
    const char* done = nullptr;
    switch (mode) {
    case qor::EGameMode::Challenge: done = modes->ChallengeIsChallengeComplete() ? "CHALLENGECOMPLETE" : nullptr; break;
    case qor::EGameMode::Endurance:
        done = modes->EnduranceAllChallengesComplete() ? "ENDURANCECOMPLETE" : nullptr;
        break;
    case qor::EGameMode::TimeAttack:
        done = modes->TimeAttackIsChallengeComplete() ? "TIMEATTACKCOMPLETE" : nullptr;
        break;
    case qor::EGameMode::WaveTest: break; // the loader plays the test wave again from its start
    }
    if (!done) {
        Answer(mApp, "NEXTWAVE");
        return;
    }
    const std::int32_t challenge = modes->GetLoadedChallenge();
    // A negative challenge number is sent as 0, since a plain cast would turn -1 into 4294967295.
    modes->SendScoreToLeaderBoards(challenge < 0 ? 0u : static_cast<std::uint32_t>(challenge),
                                   modes->GetCurrentModeDifficulty());
    Answer(mApp, done);
}

bool AddWaveTriggers(qor::CGameApp& app, qor::CGameStates& states)
{
    auto* triggers = qor::vyn::mem::New<CWaveTriggers>(app);
    if (!triggers) {
        qor::sal::app::ShellLog("the wave triggers could not be made; a won wave leads to no results");
        return false;
    }
    app.RegisterService(triggers);
    states.AddTrigger(qor::CGameApp::HStrNS("WaveComplete"),
                      qor::dtl::bind_method<&CWaveTriggers::WaveComplete>(triggers));
    states.AddTrigger(qor::CGameApp::HStrNS("NextWave"), qor::dtl::bind_method<&CWaveTriggers::NextWave>(triggers));
    return true;
}

} // namespace qorhockey
