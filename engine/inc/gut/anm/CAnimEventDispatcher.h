#pragma once
// Calls game code back once when a scene animation reaches a given time of
// one of its playing instances. A registration asks the animation's fade
// queue for an event at that time; every dispatch pass (after each update of
// the scene it listens to, or an explicit Dispatch) hands each event that
// arrived since the previous pass to the callback registered for it, with the
// user data given at registration, and then forgets the registration.
//
//   int id = dispatcher.RegisterOnAnimTime(callback, anim, instance, 500, any(shot));
//   ...                                // the scene updates; the callback runs once
//
// Registrations whose instance ended, whose callback was cleared, or whose
// animation nobody else holds any more go at the end of the next pass. Main
// thread only; callbacks may register further times during a pass (those
// are not called in that pass: their events are new).

#include <cstdint>

#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "gfx/api/gfxAnimation.h"
#include "gfx/api/gfxScene.h"
#include "vyn/app/AppService.h"

namespace qor {

class CAnimEventDispatcher : public CAppService<CAnimEventDispatcher> {
public:
    using TCallback = dtl::delegate<void(gfxAnimation, const TAnimEvent&, const dtl::any&)>;

    struct TEventInfo {
        int mInstance = 0;
        int mEventId = 0;
        TCallback mCallback; // empty once called or cleared
        dtl::any mUserData;
    };

    struct TListener {
        gfxAnimation mAnim;
        dtl::vector<TEventInfo> mEvents;
        // Serial of the first event of the animation not read yet.
        std::uint64_t mRead = 0;
    };

    // Listens to `scene`'s updates when it is set.
    explicit CAnimEventDispatcher(gfxScene scene = gfxScene());
    ~CAnimEventDispatcher() override;
    CAnimEventDispatcher(const CAnimEventDispatcher&) = delete;
    CAnimEventDispatcher& operator=(const CAnimEventDispatcher&) = delete;

    HStrNS GetName() const override { return HStrNS("AnimEventDispatcher"); }

    // The event id, or 0 (nothing registered) for an empty animation or
    // callback or an instance the animation does not have.
    int RegisterOnAnimTime(const TCallback& callback, const gfxAnimation& anim, int instance, int ms,
                           const dtl::any& user);
    void UnregisterOnAnimTime(const TCallback& callback, const gfxAnimation& anim, int instance, int eventId);
    void Dispatch();
    void OnSceneUpdate(gfxScene scene, int ms);
    // Forgets every pending registration; nothing is called afterwards.
    void Clear();

    std::uint32_t GetListenerCount() const { return mListeners.size(); }
    const TListener* GetListener(std::uint32_t i) const { return i < mListeners.size() ? &mListeners[i] : nullptr; }
    std::uint32_t FindListener(const gfxAnimation& anim) const;

private:
    TListener* AddListener(const gfxAnimation& anim);
    static std::uint32_t FindEvent(const dtl::vector<TEventInfo>& events, int instance, int eventId);
    static std::uint32_t FindEvent(const dtl::vector<TEventInfo>& events, const TCallback& callback, int instance,
                                   int eventId);
    void DispatchEvent(std::uint32_t listener, const TAnimEvent& event);
    void PurgeListeners();

    gfxScene mScene;
    dtl::vector<TListener> mListeners;
};

} // namespace qor
