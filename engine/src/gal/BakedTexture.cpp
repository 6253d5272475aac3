#include "gal/BakedTexture.h"

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/TextureBase.h"
#include "gal/galGID.h"
#include "res/CResData.h"

namespace qor::gal {

namespace {

// A single unsigned value (node type 0); anything else counts as 0.
std::uint32_t ReadSize(const res::CResLock& root, const vyn::HashString<vyn::CHStrMgrNS>& key)
{
    const res::CResLock v = root(key);
    return v.GetType() == res::eUnsigned && v.GetCount() == 0 ? v.AsUnsigned(0) : 0u;
}

} // namespace

CBakedTexture::CBakedTexture(const HStr& name, CRenderAPI* api)
    : CResource(name, api, eResourceBakedTexture, CRenderAPI::TakeSerial(api))
{}

CBakedTexture::~CBakedTexture()
{
    mCallbacks.clear();
    mTarget.reset();
}

void CBakedTexture::DeleteMe()
{
    if (!mRenderAPI) return;
    // A target left listed as in use would never be lent again.
    CRenderManager* manager = mRenderAPI->GetRenderManager();
    if (manager && mTarget) manager->ReleaseTarget(mTarget.get());
    CRenderManager::ReleaseRecord(this);
}

bool CBakedTexture::Init(const res::CResLock& lock)
{
    const std::uint32_t sizeX = ReadSize(lock, gid_SizeX);
    const std::uint32_t sizeY = ReadSize(lock, gid_SizeY);
    CRenderManager* manager = mRenderAPI ? mRenderAPI->GetRenderManager() : nullptr;
    const bool replaced = static_cast<bool>(mTarget);
    if (mTarget) {
        if (manager) manager->ReleaseTarget(mTarget.get());
        mTarget.reset();
    }
    if (manager) mTarget = manager->GetTarget(sizeX, sizeY, HStr(gid_R8G8B8A8), Linear, Linear, Clamp, Clamp);
    mBaked = false;
    CResource::Init();
    // Users may still sample the target that just went back to the pool.
    if (replaced) _Notify();
    return true;
}

void CBakedTexture::NotifyBaked()
{
    if (mBaked) return;
    mBaked = true;
    _Notify();
}

void CBakedTexture::_Notify()
{
    // A callback may remove callbacks (itself included): RemoveCallback moves
    // the position back over removed entries, so none is skipped or repeated.
    // A nested walk keeps its own position.
    const std::int32_t outer = mNotifying;
    for (mNotifying = 0; mNotifying < static_cast<std::int32_t>(mCallbacks.size()); ++mNotifying)
        mCallbacks[static_cast<std::uint32_t>(mNotifying)](this);
    mNotifying = outer;
}

bool CBakedTexture::AddCallback(const TCallback& callback)
{
    if (callback.empty()) return false;
    return mCallbacks.push_back(callback) != nullptr;
}

bool CBakedTexture::RemoveCallback(const TCallback& callback)
{
    bool removed = false;
    for (std::uint32_t i = mCallbacks.size(); i-- > 0;) {
        if (mCallbacks[i] == callback) {
            mCallbacks.erase(mCallbacks.begin() + i);
            if (mNotifying >= static_cast<std::int32_t>(i)) --mNotifying;
            removed = true;
        }
    }
    return removed;
}

} // namespace qor::gal
