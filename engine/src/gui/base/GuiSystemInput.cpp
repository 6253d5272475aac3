// Input routing, focus between layouts, controls by name and actions of the
// GUI system.
#include "GuiSystemImpl.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/StateManager.h"

namespace qor::gui {

// Routes input to the open layouts and actions to their receivers. A key goes to the focused
// layout alone, while a pointer event is offered from the top of the stack down until a layout
// takes it and so gains the focus. The focus is mFocused, an index into mLayouts that LoadUI also
// changes; it can be -1 when nothing is open, so it is checked before use. RaiseAction tells the
// state manager first and the registered listeners after it.
bool CGuiSystem::OnInputEvent(TGuiInputEvent& event)
{
    switch (event.mType) {
    case TGuiInputEvent::eKey: return mImpl->OnKeyboardEvent(event);
    case TGuiInputEvent::ePointer: return mImpl->OnMouseEvent(event);
    default: return false;
    }
}

bool CGuiSystem::Impl::OnKeyboardEvent(TGuiInputEvent& key)
{
    // With no valid focused layout the key is left untaken and its mHandled flag unchanged.
    if (mLayouts.empty() || mFocused < 0 || static_cast<std::uint32_t>(mFocused) >= mLayouts.size()) return false;
    ILayout* layout = mLayouts[static_cast<std::uint32_t>(mFocused)].mLayout;
    const std::uint32_t code = key.mKey;
    bool taken;
    if (key.mAction == TGuiInputEvent::ePress && key.mHandled == 0)
        taken = layout->OnKeyPress(code);
    else if (key.mAction == TGuiInputEvent::eMoveOrChar && key.mHandled == 0)
        taken = layout->OnChar(code);
    else
        taken = layout->OnKeyRelease(code);
    if (!taken) return false;
    // Marks the key in the caller's event, which is why this handler takes it by non-const
    // reference.
    key.mHandled = 1;
    return true;
}

bool CGuiSystem::Impl::OnMouseEvent(const TGuiInputEvent& mouse)
{
    bool taken = false;
    // The list is read again after each handler: an action raised while a
    // layout takes the touch may load another state.
    for (std::uint32_t i = mLayouts.size(); i-- > 0;) {
        // A handler may have shortened the stack. With three open, if the call at index 2 leaves
        // one layout, index 1 is skipped and index 0 is still asked.
        if (i >= mLayouts.size()) continue;
        ILayout* layout = mLayouts[i].mLayout;
        switch (mouse.mAction) {
        case TGuiInputEvent::ePress: taken = layout->OnMousePress(mouse.mX, mouse.mY, 0); break;
        case TGuiInputEvent::eRelease: taken = layout->OnMouseRelease(mouse.mX, mouse.mY); break;
        case TGuiInputEvent::eMoveOrChar: taken = layout->OnMouseMove(mouse.mX, mouse.mY, mouse.mButtons); break;
        default: taken = false; break;
        }
        if (!taken) continue;
        const std::int32_t index = static_cast<std::int32_t>(i);
        // The index is tested again because the handler that took the event may have closed
        // layouts itself. The old layout is blurred before the new one gains the focus.
        if (i < mLayouts.size() && index != mFocused) {
            if (mFocused >= 0 && static_cast<std::uint32_t>(mFocused) < mLayouts.size())
                mLayouts[static_cast<std::uint32_t>(mFocused)].mLayout->Blur();
            mFocused = index;
            mLayouts[i].mLayout->Focus();
        }
        break;
    }
    // Reports a press that no layout took, if a metrics hook is installed.
    if (!taken && mouse.mAction == TGuiInputEvent::ePress && _ControlMetrics)
        _ControlMetrics(HStrNS(""), GVec2<float>(static_cast<float>(mouse.mX), static_cast<float>(mouse.mY)), false);
    return taken;
}

// Searches upwards from the focused layout and does not wrap: if nothing above has a focusable
// element, the focus stays. From -1 the search starts at index 0.
void CGuiSystem::LayoutFocusNext()
{
    Impl& d = *mImpl;
    for (std::int32_t i = d.mFocused + 1; i < static_cast<std::int32_t>(d.mLayouts.size()); ++i) {
        if (i < 0 || !d.mLayouts[static_cast<std::uint32_t>(i)].mLayout->HasFocusableElements()) continue;
        d.mLayouts[static_cast<std::uint32_t>(i)].mLayout->ReceiveElementFocus(false);
        d.mFocused = i;
        return;
    }
}

void CGuiSystem::LayoutFocusBack()
{
    Impl& d = *mImpl;
    const std::int32_t count = static_cast<std::int32_t>(d.mLayouts.size());
    // Caps a focus index beyond the stack: 5 with three layouts open starts the search at 2. At 0
    // or -1 the loop does not run and the focus stays.
    for (std::int32_t i = (d.mFocused > count ? count : d.mFocused) - 1; i >= 0; --i) {
        if (!d.mLayouts[static_cast<std::uint32_t>(i)].mLayout->HasFocusableElements()) continue;
        // The flag is true going back and false going forward, which tells the layout the
        // direction the focus came from.
        d.mLayouts[static_cast<std::uint32_t>(i)].mLayout->ReceiveElementFocus(true);
        d.mFocused = i;
        return;
    }
}

std::int32_t CGuiSystem::GetFocusedLayout() const { return mImpl->mFocused; }

// Searches from the top down, so when several layouts hold the name the topmost one wins; null if
// none has it.
CControl* CGuiSystem::FindControl(const HStrNS& name) const
{
    const Impl& d = *mImpl;
    for (std::uint32_t i = d.mLayouts.size(); i-- > 0;)
        if (CControl* control = d.mLayouts[i].mLayout->FindControl(name)) return control;
    return nullptr;
}

gfxGuiLayer CGuiSystem::GetLayer(const HStrNS& name) const { return mImpl->mGui.FindLayer(name); }

void CGuiSystem::RaiseAction(const HStrNS& name)
{
    Impl& d = *mImpl;
    if (d.mStateManager) (void)d.mStateManager->RaiseAction(name);
    // Listeners added during the pass wait for the next action; the list is
    // indexed, never iterated by pointer, as a listener may grow it.
    const std::uint32_t count = d.mListeners.size();
    // The size is tested as well as the count, because a listener that raises another action can
    // cause entries to be erased below.
    for (std::uint32_t i = 0; i < count && i < d.mListeners.size(); ++i) {
        if (d.mListeners[i].mRemoved) continue;
        // Called through a copy, as a listener that registers another can make the list move its
        // entries during the call.
        const TActionListener listener = d.mListeners[i].mListener;
        (void)listener(name);
    }
    // Entries marked as removed are erased after the pass, so unregistering inside a listener does
    // not shift the indices in use.
    for (std::uint32_t i = 0; i < d.mListeners.size();) {
        if (d.mListeners[i].mRemoved)
            (void)d.mListeners.erase(d.mListeners.begin() + i);
        else
            ++i;
    }
}

void CGuiSystem::RegisterActionListener(const TActionListener& listener)
{
    // A listener is held once: registering it again revives an entry still marked as removed
    // instead of adding a second.
    for (Impl::TListener& entry : mImpl->mListeners) {
        if (entry.mListener == listener) {
            entry.mRemoved = false;
            return;
        }
    }
    (void)mImpl->mListeners.push_back(Impl::TListener{listener, false});
}

// Only marks the entry, which is then skipped; the next RaiseAction erases it at its end.
void CGuiSystem::UnregisterActionListener(const TActionListener& listener)
{
    for (Impl::TListener& entry : mImpl->mListeners)
        if (entry.mListener == listener) entry.mRemoved = true;
}

} // namespace qor::gui
