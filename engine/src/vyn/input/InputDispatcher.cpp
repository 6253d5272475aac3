// The input dispatcher: the queue of sent events and the list of handlers.
#include "vyn/input/InputDispatcher.h"

#include "DisplayConversion.h"
#include "vyn/mem/memory.h"

namespace qor::vyn::input {

dtl::svector<TInputEventHandler>* InputDispatcher::mEventHandlers = nullptr;
dtl::svector<TMyEventHolder>* InputDispatcher::mPendingEvents = nullptr;

namespace {
// Both lists start with room for this many entries.
constexpr std::uint32_t kInitialCapacity = 16;
} // namespace

TMyEventHolder::TMyEventHolder(const TInputEvent& event)
{
    // Form by form: the pointer form holds a pointer-sized id, so its layout
    // is not a fixed count of words.
    switch (event.GetType()) {
    case eInputKeyboard: mEvent.mKeyboard = event.AsKeyboard(); break;
    case eInputMouse: mEvent.mMouse = event.AsMouse(); break;
    case eInputAccelerometer: mEvent.mAccelerometer = event.AsAccelerometer(); break;
    default: break; // an unknown form carries nothing
    }
}

void InputDispatcher::RegisterEventHandler(const TInputEventHandler& handler)
{
    if (!mEventHandlers) {
        auto* handlers = mem::New<dtl::svector<TInputEventHandler>>();
        auto* pending = mem::New<dtl::svector<TMyEventHolder>>();
        if (!handlers || !pending) {
            mem::Delete(handlers);
            mem::Delete(pending);
            return;
        }
        // Hints: both lists grow on demand.
        (void)handlers->reserve(kInitialCapacity);
        (void)pending->reserve(kInitialCapacity);
        mEventHandlers = handlers;
        mPendingEvents = pending;
    }
    for (const TInputEventHandler& h : *mEventHandlers)
        if (h == handler) return;
    // As when the lists cannot be had: a handler without room is not registered.
    (void)mEventHandlers->push_back(handler);
}

void InputDispatcher::UnregisterEventHandler(const TInputEventHandler& handler)
{
    if (!mEventHandlers) return;
    for (TInputEventHandler* h = mEventHandlers->begin(); h != mEventHandlers->end(); ++h) {
        if (*h == handler) {
            mEventHandlers->erase(h);
            return;
        }
    }
}

void InputDispatcher::FreeEventHandlers()
{
    mem::Delete(mEventHandlers);
    mem::Delete(mPendingEvents);
    mEventHandlers = nullptr;
    mPendingEvents = nullptr;
}

void InputDispatcher::SendEvent(const TInputEvent& event)
{
    // Before the input module has started there is nobody to hand it to.
    if (!mPendingEvents) return;
    // A queue that cannot grow drops the event (see the header).
    (void)mPendingEvents->push_back(TMyEventHolder(event));
}

void InputDispatcher::GatherPendingEvents(const sal::IDisplay* display, const sal::CReferenceResolution* reference)
{
    if (!mPendingEvents) return;
    // Only the events queued now are handed over; whatever a handler sends
    // meanwhile waits for the next hand-over. Both lists are read by index
    // and afresh for each step, since a handler may make them grow (and
    // move) or shrink.
    const std::uint32_t count = mPendingEvents->size();
    for (std::uint32_t i = 0; i < count && mPendingEvents; ++i) {
        TMyEventHolder& holder = (*mPendingEvents)[i];
        if (holder.mEvent.GetType() == eInputMouse) ApplyDisplayOrientation(holder.mEvent.mMouse, display, reference);
        // Handlers get a copy that stays put while the queue may move.
        const TInputEvent event = holder.mEvent;
        for (std::uint32_t h = 0; mEventHandlers && h < mEventHandlers->size(); ++h) {
            const TInputEventHandler handler = (*mEventHandlers)[h];
            handler(event);
        }
    }
    if (!mPendingEvents) return; // a handler freed the lists
    // Erasing keeps the capacity, so a steady frame allocates nothing.
    TMyEventHolder* first = mPendingEvents->begin();
    const std::uint32_t handed = count < mPendingEvents->size() ? count : mPendingEvents->size();
    mPendingEvents->erase(first, first + handed);
}

void ApplyDisplayOrientation(TMouseEvent& event, const sal::IDisplay* display,
                             const sal::CReferenceResolution* reference)
{
    float x = static_cast<float>(event.mX);
    float y = static_cast<float>(event.mY);
    if (detail::ConvertInputPoint(display, x, y)) {
        // A point turned off the frame's edge lands on it.
        event.mX = detail::TruncateToInt(x < 0.0f ? 0.0f : x);
        event.mY = detail::TruncateToInt(y < 0.0f ? 0.0f : y);
    }
    x = static_cast<float>(event.mX);
    y = static_cast<float>(event.mY);
    if (detail::ConvertToReference(display, reference, x, y)) {
        event.mX = detail::TruncateToInt(x);
        event.mY = detail::TruncateToInt(y);
    }
}

} // namespace qor::vyn::input
