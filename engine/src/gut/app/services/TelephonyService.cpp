// The system-event service: system events turned into engine reactions.
#include "gut/app/services/TelephonyService.h"

#include "gut/app/Engine.h"
#include "gut/app/EngineGraphics.h"
#include "vyn/time/CScheduler.h"

namespace qor {

CTelephonyService::CTelephonyService(vyn::time::CScheduler* scheduler, CEngine* engine)
    : mScheduler(scheduler), mEngine(engine)
{
    if (mScheduler)
        mProcess = mScheduler->Connect(dtl::bind_method<&CTelephonyService::Update>(this),
                                       vyn::time::CScheduler::eSplitStep, 0, kPriority);
}

CTelephonyService::~CTelephonyService()
{
    if (mScheduler && mProcess != kNoProcess) mScheduler->Disconnect(mProcess);
    mProcess = kNoProcess;
    mCallbacks.clear();
}

CTelephonyService::HStrNS CTelephonyService::GetName() const { return HStrNS("TelephonyService"); }

void CTelephonyService::AddCallback(sal::EEvent event, TCallback callback)
{
    (void)mCallbacks.push_back( // without room the callback is not registered
        dtl::pair<sal::EEvent, TCallback>(event, callback));
}

bool CTelephonyService::RemoveCallback(sal::EEvent event, TCallback callback)
{
    if (event == kRemoved) return false;
    for (std::uint32_t i = 0; i < mCallbacks.size(); ++i) {
        if (mCallbacks[i].first != event || mCallbacks[i].second != callback) continue;
        if (mCalling) {
            mCallbacks[i] = dtl::pair<sal::EEvent, TCallback>(kRemoved, TCallback());
            mRemovedWhileCalling = true;
        } else {
            (void)mCallbacks.erase(mCallbacks.begin() + i);
        }
        return true;
    }
    return false;
}

void CTelephonyService::CloseUpRemoved()
{
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < mCallbacks.size(); ++i)
        if (mCallbacks[i].first != kRemoved) mCallbacks[kept++] = mCallbacks[i];
    if (kept < mCallbacks.size()) (void)mCallbacks.erase(mCallbacks.begin() + kept, mCallbacks.end());
    mRemovedWhileCalling = false;
}

int CTelephonyService::ProcessCallbacks(sal::EEvent event)
{
    if (event == kRemoved) return 0;
    int called = 0;
    ++mCalling;
    // The size is read afresh: a callback may add callbacks.
    for (std::uint32_t i = 0; i < mCallbacks.size(); ++i) {
        if (mCallbacks[i].first != event) continue;
        const TCallback callback = mCallbacks[i].second;
        if (callback) callback();
        ++called;
    }
    if (--mCalling == 0 && mRemovedWhileCalling) CloseUpRemoved();
    return called;
}

void CTelephonyService::Update(unsigned int, vyn::time::CScheduler& scheduler)
{
    const sal::TEvent* events = nullptr;
    const std::uint32_t count = sal::GetEvents(events);
    CEngine* engine = mEngine;
    // Without an engine the events wait for the next pass.
    if (!engine) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A copy: the event's parameters stay alive whatever a callback does.
        const sal::TEvent event = events[i];
        switch (event.mEvent) {
        case sal::eEventChangeResolution:
            engine->SetResolution(event.mParams.GetValue<int>(TPropName("resX"), 0),
                                  event.mParams.GetValue<int>(TPropName("resY"), 0), false);
            ProcessCallbacks(event.mEvent);
            break;
        case sal::eEventFocus:
            if (event.mParams.GetValue<bool>(TPropName("AppHasFocus"), false)) {
                scheduler.SetTimePaused(false);
                engine->GetSndDevice().ResumePlatform();
                ProcessCallbacks(event.mEvent);
            } else {
                ProcessCallbacks(event.mEvent);
                engine->GetSndDevice().PausePlatform();
                scheduler.SetTimePaused(true);
            }
            break;
        case sal::eEventEndGraphics:
            ProcessCallbacks(event.mEvent);
            // A context that cannot be given up is left as it is: the
            // frames go on drawing into it.
            (void)engine->EndGraphicsContext();
            break;
        case sal::eEventInitGraphics:
            // Without a context back the frames begin nothing and draw
            // nothing until the next try.
            (void)engine->InitGraphicsContext();
            ProcessCallbacks(event.mEvent);
            break;
        default: break;
        }
    }
    sal::FlushEvents(false);
}

} // namespace qor
