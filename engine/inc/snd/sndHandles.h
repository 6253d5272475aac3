#pragma once
// The sound module as game code sees it: seven small value types, each one
// counted pointer to an object of qor::snd.
//
// Common rules: a handle made from an object takes a reference; a copy
// shares the object; assignment takes the new reference before dropping the
// old one, so assigning a handle to itself is safe; the last handle (or
// owning container) to let go deletes the object. Every operation on an empty
// handle does nothing or returns the neutral value named beside it. Handles
// are used on the main thread only.
//
// Lifetime: the engine keeps the module, its one device and its one media
// library. When the device goes, every channel and instance it made is cut
// off from it (stopped, its channel no longer valid), so handles still held
// after that are safe to use and do nothing.
#include "dtl/refcount.h"
#include "numeric/vector.h"
#include "res/resFileId.h"
#include "snd/base/Policies.h"
#include "vyn/io/FileId.h"

namespace qor {

namespace vyn::io {
class CFileSystem;
}

namespace snd {
class CAPI;
class CDeviceBase;
class CChannelBase;
class CInstance;
class CPlayer;
class CSoundBase;
class CMediaLibrary;
} // namespace snd

// One counted reference on a sound object (see the rules above).
template <class T> class GSndHandle {
public:
    // Out of line, with the other members: they need the sound classes
    // complete, which this header does not make them.
    GSndHandle();
    explicit GSndHandle(T* object);
    // Takes over the reference `object` holds.
    explicit GSndHandle(dtl::CRefPtr<T>&& object);
    GSndHandle(const GSndHandle& other);
    GSndHandle& operator=(const GSndHandle& other);
    ~GSndHandle();

    T* Get() const { return mObject.get(); }
    bool IsEmpty() const { return !mObject; }

protected:
    dtl::CRefPtr<T> mObject;
};

class sndSound;
class sndChannel;
class sndPlayer;
class sndInstance;
class sndMediaLibrary;

class sndDevice : public GSndHandle<snd::CDeviceBase> {
public:
    using GSndHandle::GSndHandle;
    bool IsOk() const; // false when empty
    // Every frame, with the frame's clock reading in seconds: the device and
    // its channels go by it until the next update.
    void Update(double now) const;
    void SetListenerPosition(const GVec3<float>& position) const;
    void SetListenerAtVector(const GVec3<float>& at) const;
    void SetMasterVolume(float volume) const; // ignored outside 0..1
    float GetMasterVolume() const;            // 0 when empty
    void PausePlatform() const;               // pauses every channel
    void ResumePlatform() const;
    int GetChannelCount() const;          // 0 when empty
    int GetSupportedChannelCount() const; // 0 when empty
    // A new channel; empty when the supported count is reached.
    sndChannel GetChannel() const;
    // A player of `count` new channels; empty when they would pass the
    // supported count or one could not be made.
    sndPlayer GetPlayer(int count, float maxLatency) const;
};

class sndChannel : public GSndHandle<snd::CChannelBase> {
public:
    // ePolicyQueue: behind everything queued; ePolicyReset: stop and drop
    // everything first; ePolicyRefuseIfPlaying: nothing while a sound plays.
    using EChannelPolicy = snd::EChannelPolicy;
    using enum snd::EChannelPolicy;
    using GSndHandle::GSndHandle;
    bool IsOk() const;
    bool IsPlaying() const;
    // Queues `sound`; empty when the sound is not loaded, the channel is
    // paused or not valid, or the policy refuses.
    sndInstance Play(const sndSound& sound, EChannelPolicy policy, float startOffset) const;
    // Play, then SetVolume(volume) on the channel (set whether or not it
    // plays), in one taking of the audio lock and without an instance
    // handed back; true when it plays.
    bool PlayAtVolume(const sndSound& sound, EChannelPolicy policy, float startOffset, float volume) const;
    void Stop() const;
    void Pause() const;
    void Resume() const;
    void SetVolume(float volume) const;                       // ignored outside 0..1
    float GetVolume() const;                                  // 1 when empty
    void SetAttenuationDistances(float min, float max) const; // ignored unless 0 < min < max
    void SetAs2D() const;
};

class sndInstance : public GSndHandle<snd::CInstance> {
public:
    using GSndHandle::GSndHandle;
    bool IsOk() const;                  // its sound is loaded and its channel valid
    int GetState() const;               // 0 queued, 1 playing, 2 stopped (also when empty)
    float GetVolume() const;            // -1 when empty
    void SetVolume(float volume) const; // values above 1 ignored
    void SetPitch(float pitch) const;   // negative values ignored
    // Plays `count` passes when looping (0: until stopped).
    void SetLoop(bool loop, int count) const;
    void SetPosition(const GVec3<float>& position) const;
    float GetPendingTime() const; // 0 unless playing
    sndSound GetSound() const;
    void Stop() const;
};

class sndPlayer : public GSndHandle<snd::CPlayer> {
public:
    // No channel free in time: ePolicyDrop plays nothing, ePolicyCut resets
    // the least busy one.
    using EPlayerPolicy = snd::EPlayerPolicy;
    using enum snd::EPlayerPolicy;
    using GSndHandle::GSndHandle;
    bool IsOk() const;
    // Empty when the sound is not loaded, the player is paused, or the drop
    // policy dropped it.
    sndInstance Play(const sndSound& sound, EPlayerPolicy policy, float startOffset) const;
    // Play, then SetVolume(volume) on the instance, in one taking of the
    // audio lock and without the instance handed back; true when it plays.
    bool PlayAtVolume(const sndSound& sound, EPlayerPolicy policy, float startOffset, float volume) const;
    void Stop() const;
    void Pause() const;
    void Resume() const;
    void SetVolume(float volume) const;                       // ignored outside 0..1
    void SetAttenuationDistances(float min, float max) const; // ignored unless 0 < min < max
};

class sndSound : public GSndHandle<snd::CSoundBase> {
public:
    using GSndHandle::GSndHandle;
    bool IsOk() const;                         // loaded
    float GetDefaultVolume() const;            // 1 when empty
    float GetDefaultPitch() const;             // 1 when empty
    void SetDefaultVolume(float volume) const; // negative values ignored
    void SetDefaultPitch(float pitch) const;   // negative values ignored
    double GetDuration() const;                // seconds; 1 when empty
    resFileId GetFileId() const;               // empty names when empty
};

class sndMediaLibrary : public GSndHandle<snd::CMediaLibrary> {
public:
    static constexpr unsigned int kMaxEntries = 1024;
    using GSndHandle::GSndHandle;
    // The sound of `file`, loaded once; empty when it cannot be loaded or the
    // library already holds kMaxEntries entries.
    sndSound RegisterSound(const vyn::io::CFileId& file) const;
    void UnregisterSound(const sndSound& sound) const; // ignored unless loaded
    void UnregisterAll() const;
};

class sndAPI : public GSndHandle<snd::CAPI> {
public:
    using GSndHandle::GSndHandle;
    // A new module whose sounds are read from files (empty when memory runs
    // out).
    static sndAPI Create(vyn::io::CFileSystem* files);
    int GetDeviceCount() const; // 0 when empty
    // The module's one device: only the first successful request for a valid
    // index yields it; every later request, and any after a failed creation,
    // yields an empty handle.
    sndDevice GetDevice(int index) const;
    // The module's one media library, for a device that IsOk; handed out once.
    sndMediaLibrary GetMediaLibrary(const sndDevice& device) const;
};

} // namespace qor
