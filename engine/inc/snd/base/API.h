#pragma once
// The sound module object behind qor::sndAPI: how many devices the platform
// offers, the one device handed out and the one media library.
#include "dtl/refcount.h"
#include "snd/base/SharedRefCount.h"

namespace qor::vyn::io {
class CFileSystem;
}

namespace qor::snd {

class CDeviceBase;
class CMediaLibrary;

class CAPI : public CSharedRefCount {
public:
    // files: where the media library's sounds are read from (null: no
    // sound loads); not owned, outlives the module.
    explicit CAPI(vyn::io::CFileSystem* files = nullptr);
    // Drops the library, then the device.
    ~CAPI() override;

    // A new module from the runtime allocator (no reference taken); null when
    // memory runs out.
    [[nodiscard]] static CAPI* Create(vyn::io::CFileSystem* files);

    // The software sound offers exactly one device.
    void InitDeviceList();
    // Creates device `index` through the platform factory and keeps it
    // (releasing any previous one); the active index is set even when
    // creation failed. Returns the kept device, null on failure.
    CDeviceBase* GetDevice(int index);
    // Creates the media library and keeps it (releasing any previous one).
    CMediaLibrary* GetMediaLibrary();

    // Whether a device made from now on opens the platform's output only
    // when it first plays (see snd/soft/Device.h); off by default.
    void SetOutputOnFirstPlay(bool deferred) { mOutputOnFirstPlay = deferred; }
    bool GetOutputOnFirstPlay() const { return mOutputOnFirstPlay; }

    int GetDeviceCount() const { return mDeviceCount; }
    int GetActiveDeviceIndex() const { return mActiveDeviceIndex; }
    bool HasMediaLibrary() const { return mMediaLibrary.get() != nullptr; }
    CDeviceBase* GetActiveDevice() const { return mDevice.get(); }
    vyn::io::CFileSystem* GetFileSystem() const { return mFiles; }

private:
    vyn::io::CFileSystem* mFiles = nullptr;
    int mDeviceCount = 0;
    int mActiveDeviceIndex = -1;
    bool mOutputOnFirstPlay = false;
    dtl::CRefPtr<CDeviceBase> mDevice;
    dtl::CRefPtr<CMediaLibrary> mMediaLibrary;
};

} // namespace qor::snd
