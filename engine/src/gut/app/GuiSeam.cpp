// Do-nothing defaults of the GUI system.
#include "gut/app/GuiSeam.h"

namespace qor::gui {

// Stores the three pointers unchecked and succeeds even when they are null. The scheduled update
// and render do nothing, and input events are always reported as not handled.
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
