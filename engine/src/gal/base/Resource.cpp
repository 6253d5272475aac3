#include "gal/base/Resource.h"

namespace qor::gal {

CResource::CResource(const HStr& name, CRenderAPI* api, std::uint32_t kind, std::uint32_t serial)
    : mRenderAPI(api), mSerial(serial), mName(name), mKind(kind)
{}

CResource::~CResource() = default;

void CResource::End() { mLoaded = false; }

bool CResource::Unload()
{
    if (!mLoaded) return true;
    // Without a loader nothing could build the data again: keep it.
    if (mLoader.empty()) return false;
    End();
    return true;
}

bool CResource::Init()
{
    mLoaded = true;
    return true;
}

bool CResource::Load()
{
    if (mLoader.empty()) return false;
    const bool ok = mLoader(this, mLoaderArg);
    // Listeners rebuild what they made from this resource, whatever the
    // loader answered: a failed load is a change too.
    mListeners.ForEach([this](const TResourceListener& listener) { listener(this); });
    return ok;
}

void CResource::SetLoader(const TResourceLoader& loader, const dtl::any& arg)
{
    mLoader = loader;
    mLoaderArg = arg;
}

bool CResource::AddListener(const TResourceListener& listener) { return mListeners.Add(listener); }

bool CResource::RemoveListener(const TResourceListener& listener) { return mListeners.Remove(listener); }

} // namespace qor::gal
