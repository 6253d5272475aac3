// The sound module object (see API.h).
#include "snd/base/API.h"

#include "snd/base/DeviceBase.h"
#include "snd/base/MediaLibrary.h"
#include "vyn/mem/memory.h"

namespace qor::snd {

CAPI::CAPI(vyn::io::CFileSystem* files) : mFiles(files)
{
    InitDeviceList();
    // Stays at -1 until GetDevice is called.
    mActiveDeviceIndex = -1;
}

CAPI::~CAPI()
{
    // Explicit resets fix the order, library before device, whatever the order of the members.
    mMediaLibrary.reset();
    mDevice.reset();
}

CAPI* CAPI::Create(vyn::io::CFileSystem* files) { return vyn::mem::New<CAPI>(files); }

void CAPI::InitDeviceList() { mDeviceCount = 1; }

CDeviceBase* CAPI::GetDevice(int index)
{
    // Each call makes a new device and drops the module's reference on the previous one.
    mDevice = CDeviceBase::Create(this, index);
    mActiveDeviceIndex = index;
    return mDevice.get();
}

CMediaLibrary* CAPI::GetMediaLibrary()
{
    mMediaLibrary = vyn::mem::New<CMediaLibrary>(this);
    return mMediaLibrary.get();
}

} // namespace qor::snd
