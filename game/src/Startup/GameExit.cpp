#include "Startup/GameExit.h"

#include "ContactsLib/ContactsLib.h"
#include "SocialLib/SocialLib.h"
#include "Startup/FindModule.h"
#include "Startup/GameDataFile.h"
#include "analytics/LibAnalytics.h"
#include "game/ControlMetrics.h"
#include "game/StuffToBeSentManager.h"
#include "game/entities/ScorePatch.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"

namespace qorhockey {

void RunGameExit(IGameExit& exit)
{
    // The save first: the outbox's pending reports are part of it, and a
    // library shut down no longer answers what the providers ask.
    exit.SaveGameData();
    exit.UnloadPatchTextures();
    exit.EndAnalytics();
    exit.EndOutbox();
    exit.EndControlMetrics();
    exit.ShutdownContacts();
    exit.ShutdownSocial();
}

namespace {

class CAppGameExit final : public IGameExit {
public:
    explicit CAppGameExit(qor::CGameApp& app) : mApp(app) {}
    void SaveGameData() override { (void)SaveGameDataFile(mApp); }
    void UnloadPatchTextures() override { qor::CScorePatch::UnloadTextures(); }
    void EndAnalytics() override
    {
        if (auto* analytics = FindModule<qor::CLibAnalytics>(mApp)) analytics->End();
    }
    void EndOutbox() override
    {
        if (auto* outbox = FindModule<qor::CStuffToBeSentManager>(mApp)) outbox->End();
    }
    void EndControlMetrics() override
    {
        // The GUI's press hook goes with them: a press after the exit
        // reaches no metrics.
        if (qor::gui::_ControlMetrics == &qor::ControlMetrics2) qor::gui::_ControlMetrics = nullptr;
        qor::CControlMetrics::End();
    }
    void ShutdownContacts() override { ::CL_Shutdown(); }
    void ShutdownSocial() override { ::SL_Shutdown(); }

private:
    qor::CGameApp& mApp;
};

} // namespace

void OnExitCallback(qor::CGameApp* app)
{
    if (!app) return;
    CAppGameExit exit(*app);
    RunGameExit(exit);
}

} // namespace qorhockey
