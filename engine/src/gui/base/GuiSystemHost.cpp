// The GUI system as host of a GUI state machine: the frame's pointer and key
// events come from the reader the application installed. Loading UI files
// and virtual-UI tables are the GUI system's own operations.
#include "GuiSystemImpl.h"
#include "gui/base/GuiSystem.h"

namespace qor::gui {

void CGuiSystem::SetFrameInput(IFrameInput* input) { mImpl->mFrameInput = input; }

std::uint32_t CGuiSystem::GetPointerEventCount()
{
    return mImpl->mFrameInput ? mImpl->mFrameInput->GetPointerEventCount() : 0u;
}

const vyn::input::TMouseEvent* CGuiSystem::GetPointerEvent(std::uint32_t index, std::uint32_t& action)
{
    return mImpl->mFrameInput ? mImpl->mFrameInput->GetPointerEvent(index, action) : nullptr;
}

std::uint32_t CGuiSystem::GetKeyEventCount()
{
    return mImpl->mFrameInput ? mImpl->mFrameInput->GetKeyEventCount() : 0u;
}

const vyn::input::TKeyboardEvent* CGuiSystem::GetKeyEvent(std::uint32_t index, TStateKey& key)
{
    return mImpl->mFrameInput ? mImpl->mFrameInput->GetKeyEvent(index, key) : nullptr;
}

void CGuiSystem::SetKeyHandled(std::uint32_t index)
{
    if (mImpl->mFrameInput) mImpl->mFrameInput->SetKeyHandled(index);
}

} // namespace qor::gui
