#pragma once
// A baked texture: a GPU resource whose texels the renderer draws instead of
// loading them. It holds a render-target texture, borrowed from the render
// manager's target pool, of the size its small resource document gives
// ("SizeX", "SizeY"), and the callbacks of the users that sample it.
//
// The graphics module draws into the target and then calls NotifyBaked; the
// first call after each (re)initialisation marks the texture baked and tells
// every callback. Users are also told at once when the target they may have
// taken is replaced (a new Init, as after a loss of the graphics context),
// so that nobody keeps sampling a target that went back to the pool; the
// texture reads as not baked then.
//
// Made only by the render manager (CreateBakedTexture), in its pool of baked
// textures, with a loader that locks the resource and calls Init. Main thread
// only.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/Resource.h"
#include "res/CResLock.h"
#include "vyn/strings/HashString.h"

namespace qor::gal {

class CRenderAPI;
class CTextureBase;

class CBakedTexture : public CResource {
public:
    using HStr = vyn::HashString<vyn::CHStrMgrNS>;
    using TCallback = dtl::delegate<void(const CBakedTexture*)>;

    // The resource base with that name and render API (kind 3); no target,
    // not baked, no callbacks.
    CBakedTexture(const HStr& name, CRenderAPI* api);
    // Drops the callbacks (none called) and the reference to the target; the
    // target is not given back to the pool here.
    ~CBakedTexture() override;

    // Gives the held target back to the pool, destroys the record and
    // returns it to the baked-texture pool of its render API's render
    // manager; nothing for one without render API.
    void DeleteMe() override;

    // Reads "SizeX" and "SizeY" (single unsigned values; anything else, or a
    // missing key, counts as 0), gives a held target back to the pool, takes
    // a "R8G8B8A8" target of that size with linear filters and clamped wraps,
    // marks the resource loaded and not baked. Users are told when a target
    // was held before. True; a pool that cannot make the target leaves the
    // baked texture without one (still true: the texture is then simply not
    // drawn into).
    [[nodiscard]] bool Init(const res::CResLock& lock);
    using CResource::Init;

    // Called by the renderer after it drew into the target: the first call
    // since the last Init marks the texture baked and calls every callback,
    // in order, with this texture. Later calls do nothing.
    void NotifyBaked();

    // Adds a user's callback; false for an empty delegate or when memory
    // runs out. The same delegate twice is called twice.
    [[nodiscard]] bool AddCallback(const TCallback& callback);
    // Removes every equal callback; false when there was none. Safe from
    // inside a callback: the walk goes on with the next remaining one.
    bool RemoveCallback(const TCallback& callback);

    const CTextureBase* GetTarget() const { return mTarget.get(); }
    bool IsBaked() const { return mBaked; }

    dtl::CRefPtr<CTextureBase> mTarget; // pooled render target; empty until Init
    bool mBaked = false;                // drawn into since the last Init
    dtl::svector<TCallback> mCallbacks; // users told when baked or replaced

private:
    // Calls every callback in order.
    void _Notify();
    std::int32_t mNotifying = -1; // position of the callback being called, -1 outside a walk
};

} // namespace qor::gal
