// The sound module's stand-in used by the engine service (see SoundSeam.h).
#include "gut/app/SoundSeam.h"

#include "vyn/mem/memory.h"

namespace qor {

sndAPI sndAPI::Create()
{
    sndAPI api;
    dtl::CRefPtr<snd::CAPI> module(vyn::mem::New<snd::CAPI>());
    if (!module)
        return api;
    // Neither allocation is checked here: a missing device or library shows up later as an empty
    // handle from its getter.
    module->mDevice = vyn::mem::New<snd::CDevice>();
    module->mMediaLibrary = vyn::mem::New<snd::CMediaLibrary>();
    api.mAPI = module;
    return api;
}

// Index 0 is the one device there is.
sndDevice sndAPI::GetDevice(int index) const
{
    if (!mAPI || index != 0)
        return sndDevice();
    return sndDevice(mAPI->mDevice.get());
}

sndMediaLibrary sndAPI::GetMediaLibrary(const sndDevice& device) const
{
    // The device must be this module's own; one from another sndAPI::Create gets an empty library.
    if (!mAPI || device.IsEmpty() || device.Get() != mAPI->mDevice.get())
        return sndMediaLibrary();
    return sndMediaLibrary(mAPI->mMediaLibrary.get());
}

} // namespace qor
