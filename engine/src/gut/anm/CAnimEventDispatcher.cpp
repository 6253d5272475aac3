/*
 * Calls registered callbacks when an animation reports a timed event. A registration is filed
 * under the listener of its animation, which is made on first use; the scene's post-update then
 * runs Dispatch, which walks the events each animation gained since the last pass and matches them
 * to registrations by instance and event id. A registration fires at most once, because its
 * callback is emptied before it is called. Emptied entries stay in place until the purge that ends
 * the pass, so indices hold while callbacks run.
 */
#include "gut/anm/CAnimEventDispatcher.h"

namespace qor {

CAnimEventDispatcher::CAnimEventDispatcher(gfxScene scene) : mScene(scene)
{
    // The scene now holds a delegate bound to this object, so the destructor must take back the
    // same method and object pair.
    mScene.RegisterPostUpdate(dtl::bind_method<&CAnimEventDispatcher::OnSceneUpdate>(this));
}

CAnimEventDispatcher::~CAnimEventDispatcher()
{
    mScene.UnRegisterPostUpdate(dtl::bind_method<&CAnimEventDispatcher::OnSceneUpdate>(this));
    mListeners.clear();
}

std::uint32_t CAnimEventDispatcher::FindListener(const gfxAnimation& anim) const
{
    const std::uint32_t n = mListeners.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (mListeners[i].mAnim.Get() == anim.Get()) return i;
    // The list's size means not found; callers compare the result with it before they index.
    return n;
}

CAnimEventDispatcher::TListener* CAnimEventDispatcher::AddListener(const gfxAnimation& anim)
{
    const std::uint32_t i = FindListener(anim);
    if (i < mListeners.size()) return &mListeners[i];
    TListener listener;
    listener.mAnim = anim;
    // Events reached before the first registration belong to nobody here.
    int count = 0;
    (void)anim.GetEvents(count);
    // mRead is a running event number, not an index: with a base of 40 and 3 events held it
    // becomes 43, so the next event to arrive is the first one read.
    listener.mRead = anim.GetEventsBase() + static_cast<std::uint64_t>(count);
    return mListeners.push_back(listener);
}

std::uint32_t CAnimEventDispatcher::FindEvent(const dtl::vector<TEventInfo>& events, int instance, int eventId)
{
    const std::uint32_t n = events.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (events[i].mInstance == instance && events[i].mEventId == eventId) return i;
    return n;
}

std::uint32_t CAnimEventDispatcher::FindEvent(const dtl::vector<TEventInfo>& events, const TCallback& callback,
                                              int instance, int eventId)
{
    const std::uint32_t n = events.size();
    for (std::uint32_t i = 0; i < n; ++i)
        if (events[i].mInstance == instance && events[i].mEventId == eventId && events[i].mCallback == callback)
            return i;
    return n;
}

int CAnimEventDispatcher::RegisterOnAnimTime(const TCallback& callback, const gfxAnimation& anim, int instance, int ms,
                                             const dtl::any& user)
{
    if (!anim.IsOk() || callback.empty() || !anim.ExistsInstance(instance)) return 0;
    // The listener comes before the event is registered, so its read mark is already set when the
    // event can occur. If the registration then fails, a listener without entries is left for the
    // next purge to erase.
    TListener* listener = AddListener(anim);
    if (!listener) return 0;
    gfxAnimation target = anim;
    const int id = target.RegisterAnimEvent(instance, ms);
    if (id == 0) return 0;
    TEventInfo info;
    info.mInstance = instance;
    info.mEventId = id;
    info.mCallback = callback;
    info.mUserData = user;
    return listener->mEvents.push_back(info) ? id : 0;
}

void CAnimEventDispatcher::UnregisterOnAnimTime(const TCallback& callback, const gfxAnimation& anim, int instance,
                                                int eventId)
{
    const std::uint32_t l = FindListener(anim);
    if (l >= mListeners.size()) return;
    dtl::vector<TEventInfo>& events = mListeners[l].mEvents;
    const std::uint32_t e = FindEvent(events, callback, instance, eventId);
    // Emptied rather than erased, because this may be called from a callback while Dispatch is
    // walking the lists; PurgeListeners erases the entry later.
    if (e < events.size()) events[e].mCallback = TCallback();
}

void CAnimEventDispatcher::OnSceneUpdate(gfxScene scene, int ms)
{
    (void)scene;
    (void)ms;
    Dispatch();
}

void CAnimEventDispatcher::Dispatch()
{
    // Callbacks may add listeners and registrations: counts are read afresh
    // and listeners found again by index after every call.
    for (std::uint32_t l = 0; l < mListeners.size(); ++l) {
        const gfxAnimation anim = mListeners[l].mAnim;
        int count = 0;
        const TAnimEvent* events = anim.GetEvents(count);
        const std::uint64_t base = anim.GetEventsBase();
        const std::uint64_t end = base + static_cast<std::uint64_t>(count < 0 ? 0 : count);
        std::uint64_t from = mListeners[l].mRead;
        // Events below the base are no longer held: with a read mark of 10 and a base of 14,
        // reading goes on at 14.
        if (from < base) from = base;
        // Moved on before any callback runs, so events added during the callbacks wait for the
        // next pass and those of this pass are not read twice.
        mListeners[l].mRead = end;
        for (std::uint64_t s = from; s < end && mListeners[l].mEvents.size(); ++s) {
            // The list may move while a callback runs: take the event again.
            events = anim.GetEvents(count);
            // From running number to index: event 43 with a base of 41 is index 2. If the base has
            // moved past s, the unsigned difference wraps to a huge value and the test below ends
            // the loop.
            const std::uint64_t i = s - anim.GetEventsBase();
            if (!events || i >= static_cast<std::uint64_t>(count)) break;
            const TAnimEvent event = events[i];
            DispatchEvent(l, event);
        }
    }
    PurgeListeners();
}

void CAnimEventDispatcher::DispatchEvent(std::uint32_t listener, const TAnimEvent& event)
{
    dtl::vector<TEventInfo>& events = mListeners[listener].mEvents;
    const std::uint32_t e = FindEvent(events, event.mInstance, event.mId);
    if (e >= events.size()) return;
    // Copies, because the callback may register more events and so move the storage that the entry
    // lives in.
    const TCallback callback = events[e].mCallback;
    const dtl::any user = events[e].mUserData;
    events[e].mCallback = TCallback();
    if (!callback.empty()) callback(mListeners[listener].mAnim, event, user);
}

void CAnimEventDispatcher::Clear()
{
    // Entries and listeners keep their places, so this can be called from within a callback; the
    // next purge removes them.
    for (TListener& l : mListeners)
        for (TEventInfo& e : l.mEvents) e.mCallback = TCallback();
}

void CAnimEventDispatcher::PurgeListeners()
{
    for (std::uint32_t l = 0; l < mListeners.size();) {
        TListener& listener = mListeners[l];
        // One reference is the listener's own, so a count of 1 means nobody else holds the
        // animation and the listener can go.
        bool keep = listener.mAnim.GetReferences() > 1;
        if (keep) {
            dtl::vector<TEventInfo>& events = listener.mEvents;
            for (std::uint32_t e = 0; e < events.size();) {
                // After an erase the next entry moves into place e, so e advances only when an
                // entry is kept.
                if (events[e].mCallback.empty() || !listener.mAnim.ExistsInstance(events[e].mInstance))
                    events.erase(events.begin() + e);
                else
                    ++e;
            }
            keep = events.size() != 0;
        }
        if (keep)
            ++l;
        else
            mListeners.erase(mListeners.begin() + l);
    }
}

} // namespace qor
