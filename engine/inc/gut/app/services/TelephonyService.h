#pragma once
// The system-event service: the one reader of the system layer's event
// queue, turning its events into engine reactions.
//
//   event 1 "resX", "resY": the engine's display is resized (the reference
//           resolution stays), then the callbacks of event 1;
//   event 2 "AppHasFocus" false (or missing, or not a boolean): the callbacks
//           of event 2 first, then the sound output and then the scheduler's
//           time are paused; true: time and sound resume first, then the
//           callbacks - so callbacks hear of a loss while everything still
//           runs, and of a gain once it runs again;
//   event 4: the callbacks, then the graphics context is given up;
//   event 5: the graphics context is taken back, then the callbacks;
//   any other event is passed over.
// While the scheduler's time is paused the periodic processes stop, and this
// service (a per-pass process) still runs with an elapsed time of 0, which
// is how it sees the event that ends the pause.
//
// Made by the game with the application's scheduler and registered with the
// game application, which owns it. Main thread only.
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/pair.h"
#include "dtl/vector.h"
#include "vyn/app/AppService.h"
#include "sal/event/SysEvents.h"

namespace qor::vyn::time {
class CScheduler;
}

namespace qor {

class CEngine;

class CTelephonyService : public CAppService<CTelephonyService> {
public:
    using TCallback = dtl::delegate<void()>;

    // Its scheduler process: every pass, before the engine's render.
    static constexpr unsigned int kPriority = 0x3000;
    static constexpr unsigned int kNoProcess = 0xFFFFFFFFu;

    // Keeps the scheduler and the engine the events act on and, when the
    // scheduler is not null, connects Update as a per-pass process (type 2,
    // period 0, priority 0x3000). Without an engine the events wait.
    CTelephonyService(vyn::time::CScheduler* scheduler, CEngine* engine);
    // Disconnects the process (when connected), then frees the callbacks.
    ~CTelephonyService() override;
    CTelephonyService(const CTelephonyService&) = delete;
    CTelephonyService& operator=(const CTelephonyService&) = delete;

    // "TelephonyService".
    HStrNS GetName() const override;

    // Appends a callback for an event kind; no duplicate check: a delegate
    // added twice is called twice.
    void AddCallback(sal::EEvent event, TCallback callback);
    // Takes back the earliest registration of `callback` for `event` (one of
    // a delegate added twice stays). An object that registered one of its
    // own removes it before it ends, so the service never calls into an
    // object that is gone. False when there is no such registration.
    bool RemoveCallback(sal::EEvent event, TCallback callback);
    // Calls every callback of that kind in registration order (the list is
    // read again after every call, so a callback may add callbacks, and one
    // removed by a callback is not called) and answers how many were called.
    int ProcessCallbacks(sal::EEvent event);

    // The process: acts on every queued event in order, then flushes the
    // queue. Without a running application's engine the events wait.
    void Update(unsigned int elapsed, vyn::time::CScheduler& scheduler);

    unsigned int mProcess = kNoProcess;
    vyn::time::CScheduler* mScheduler = nullptr; // not owned
    CEngine* mEngine = nullptr;                  // not owned
    dtl::svector<dtl::pair<sal::EEvent, TCallback>> mCallbacks;

private:
    // While callbacks are being called, a removed one is only cleared (the
    // loop's indices stay valid) and the list is closed up once the
    // outermost call ends.
    void CloseUpRemoved();
    // What a cleared registration is kept under: no event has this kind.
    static constexpr sal::EEvent kRemoved = static_cast<sal::EEvent>(0xFFFFFFFFu);
    std::uint32_t mCalling = 0; // ProcessCallbacks under way, nested ones counted
    bool mRemovedWhileCalling = false;
};

} // namespace qor
