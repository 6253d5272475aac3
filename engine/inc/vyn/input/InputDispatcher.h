#pragma once
// The input dispatcher: the single road by which input reaches the engine.
//
// Producers call SendEvent at any time; the event is copied into a queue.
// Once per frame GatherPendingEvents converts each pointer position from
// drawable pixels into the display's turned frame and then into the units of
// the reference resolution it is given, and hands each queued event, in arrival order, to every
// registered handler, in registration order.
//
// Both lists (handlers and queue) are created by the first registration and
// freed by FreeEventHandlers; their storage comes from the runtime allocator
// and, once grown to the working size, is kept. Main thread only.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "vyn/InputEvents.h"

namespace qor::sal {
class CReferenceResolution;
class IDisplay;
} // namespace qor::sal

namespace qor::vyn::input {

using TInputEventHandler = dtl::delegate<void(const TInputEvent&)>;

// One queued event, held by value. Made zero-filled; then the form named by
// the type word is copied field by field. Any other type word leaves an
// all-zero record (type 0).
struct TMyEventHolder {
    TMyEventHolder() = default;
    explicit TMyEventHolder(const TInputEvent& event);

    TInputEvent mEvent;
};

class InputDispatcher {
public:
    // Appends a copy of `handler` unless an equal delegate (same object and
    // method) is registered. The first call creates both lists; when they
    // cannot be had, or the handler list cannot grow, the handler is not
    // registered.
    static void RegisterEventHandler(const TInputEventHandler& handler);
    // Removes the first equal delegate, keeping the order of the others.
    // Nothing when there are no lists or no such handler.
    static void UnregisterEventHandler(const TInputEventHandler& handler);
    // Destroys every handler and queued event and frees both lists.
    static void FreeEventHandlers();

    // Queues a copy of `event` (not changed). Dropped when the lists do not
    // exist (before the first registration or after FreeEventHandlers) or
    // when the queue cannot grow.
    static void SendEvent(const TInputEvent& event);

    // The hand-over, pointer positions converted for `display` (the one the
    // application draws on; null: no display conversion) and scaled to
    // `reference` (null: not scaled). Each handler of an event sees the same
    // converted copy. Events sent by a handler during the
    // hand-over stay queued for the next one; a handler unregistered during
    // it is not called for later events.
    static void GatherPendingEvents(const sal::IDisplay* display, const sal::CReferenceResolution* reference);

    // Inspection.
    static bool HasLists() { return mEventHandlers != nullptr; }
    static std::uint32_t GetHandlerCount() { return mEventHandlers ? mEventHandlers->size() : 0u; }
    static std::uint32_t GetPendingCount() { return mPendingEvents ? mPendingEvents->size() : 0u; }

    static dtl::svector<TInputEventHandler>* mEventHandlers;
    static dtl::svector<TMyEventHolder>* mPendingEvents;
};

// The hand-over's position conversion of one pointer event: through the
// display's input-point conversion when there is a display (a negative
// result becomes 0), then to reference units when there is a display and an
// enabled reference resolution. Results truncate toward zero.
void ApplyDisplayOrientation(TMouseEvent& event, const sal::IDisplay* display,
                             const sal::CReferenceResolution* reference);

} // namespace qor::vyn::input
