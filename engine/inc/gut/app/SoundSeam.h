#pragma once
// What the engine service and the system-event service use of the sound
// module, which is not built yet: the module's handle, its device 0 and its
// media library.
//
// The interface the sound module will fill, with a do-nothing default: a
// silent device that opens, mixes nothing and only keeps whether its
// platform output is paused; the calls it receives are told to the
// stand-ins' observer (SeamCalls.h), so that the engine's use of it can be
// observed. It moves to the sound module when that is built.
//
// Handles hold one counted reference on their object; operations on an empty
// handle do nothing (IsOk false). Main thread only.
#include "dtl/refcount.h"
#include "gut/app/SeamCalls.h"

namespace qor::snd {

class CDevice : public dtl::CRefCount {
public:
    // The device's per-frame step.
    void Update() { seam::NoteCall(this, "Update"); }
    // Stops and restarts the platform's audio output.
    void PausePlatform()
    {
        mPlatformPaused = true;
        seam::NoteCall(this, "PausePlatform");
    }
    void ResumePlatform()
    {
        mPlatformPaused = false;
        seam::NoteCall(this, "ResumePlatform");
    }

    bool mOk = true;
    bool mPlatformPaused = false;
};

class CMediaLibrary : public dtl::CRefCount {};

class CAPI : public dtl::CRefCount {
public:
    dtl::CRefPtr<CDevice> mDevice;             // device 0, the software device
    dtl::CRefPtr<CMediaLibrary> mMediaLibrary;
};

} // namespace qor::snd

namespace qor {

class sndDevice {
public:
    sndDevice() = default;
    explicit sndDevice(snd::CDevice* device) : mDevice(device) {}
    bool IsEmpty() const { return !mDevice; }
    // True when the device opened.
    bool IsOk() const { return mDevice && mDevice->mOk; }
    void Update() const
    {
        if (mDevice)
            mDevice->Update();
    }
    void PausePlatform() const
    {
        if (mDevice)
            mDevice->PausePlatform();
    }
    void ResumePlatform() const
    {
        if (mDevice)
            mDevice->ResumePlatform();
    }
    snd::CDevice* Get() const { return mDevice.get(); }
    void Release() { mDevice.reset(); }

private:
    dtl::CRefPtr<snd::CDevice> mDevice;
};

class sndMediaLibrary {
public:
    sndMediaLibrary() = default;
    explicit sndMediaLibrary(snd::CMediaLibrary* library) : mLibrary(library) {}
    bool IsEmpty() const { return !mLibrary; }
    snd::CMediaLibrary* Get() const { return mLibrary.get(); }
    void Release() { mLibrary.reset(); }

private:
    dtl::CRefPtr<snd::CMediaLibrary> mLibrary;
};

class sndAPI {
public:
    sndAPI() = default;
    // The sound module's handle: a new module with its device 0 and media
    // library; empty when memory runs out.
    [[nodiscard]] static sndAPI Create();
    bool IsEmpty() const { return !mAPI; }
    // Device `index` (0: the software device); empty for any other index.
    sndDevice GetDevice(int index) const;
    // The media library of the module's device; empty for another device.
    sndMediaLibrary GetMediaLibrary(const sndDevice& device) const;
    snd::CAPI* Get() const { return mAPI.get(); }
    void Release() { mAPI.reset(); }

private:
    dtl::CRefPtr<snd::CAPI> mAPI;
};

} // namespace qor
