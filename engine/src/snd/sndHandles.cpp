// The sound handles (see sndHandles.h).
#include "snd/sndHandles.h"

#include "snd/base/API.h"
#include "snd/base/ChannelBase.h"
#include "snd/base/DeviceBase.h"
#include "snd/base/Instance.h"
#include "snd/base/MediaLibrary.h"
#include "snd/base/Player.h"
#include "snd/base/SoundBase.h"

namespace qor {

// The counting is CRefPtr's (the new reference first, and the pointer cleared
// before the last reference goes); the members are defined here, where the
// sound classes are complete.
template <class T> GSndHandle<T>::GSndHandle() = default;

// A null object gives an empty handle, on which the calls below do nothing or return a fixed
// default.
template <class T> GSndHandle<T>::GSndHandle(T* object) : mObject(object) {}

template <class T> GSndHandle<T>::GSndHandle(dtl::CRefPtr<T>&& object) : mObject(static_cast<dtl::CRefPtr<T>&&>(object))
{}

template <class T> GSndHandle<T>::GSndHandle(const GSndHandle& other) = default;

template <class T> GSndHandle<T>& GSndHandle<T>::operator=(const GSndHandle& other) = default;

template <class T> GSndHandle<T>::~GSndHandle() = default;

// The template's members are defined only in this file, so other files link against these
// instantiations. A newly handled class needs its own line here.
template class GSndHandle<snd::CAPI>;
template class GSndHandle<snd::CDeviceBase>;
template class GSndHandle<snd::CChannelBase>;
template class GSndHandle<snd::CInstance>;
template class GSndHandle<snd::CPlayer>;
template class GSndHandle<snd::CSoundBase>;
template class GSndHandle<snd::CMediaLibrary>;

namespace {

// NaN fails both comparisons and so counts as out of range.
bool InUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }

} // namespace

// --- sndAPI -------------------------------------------------------------

sndAPI sndAPI::Create(vyn::io::CFileSystem* files) { return sndAPI(snd::CAPI::Create(files)); }

int sndAPI::GetDeviceCount() const { return mObject ? mObject->GetDeviceCount() : 0; }

sndDevice sndAPI::GetDevice(int index) const
{
    // Index 0 skips the count check and reaches the API even when the count is 0; with a count of
    // 1, index 1 is refused. An active device index other than -1 refuses every request.
    if (!mObject || index < 0 || (index > 0 && index >= mObject->GetDeviceCount()) ||
        mObject->GetActiveDeviceIndex() != -1)
        return sndDevice();
    sndDevice device(mObject->GetDevice(index));
    // A device that did not initialise is not handed out: the caller gets an empty handle, and the
    // local one drops its reference.
    return device.IsOk() ? device : sndDevice();
}

sndMediaLibrary sndAPI::GetMediaLibrary(const sndDevice& device) const
{
    // The library is handed out here only while the API has none yet. Later callers get an empty
    // handle, so the first one must be kept or copied.
    if (!device.IsOk() || !mObject || mObject->HasMediaLibrary()) return sndMediaLibrary();
    return sndMediaLibrary(mObject->GetMediaLibrary());
}

// --- sndDevice ----------------------------------------------------------

bool sndDevice::IsOk() const { return mObject && mObject->IsInitialised(); }

void sndDevice::Update(double now) const
{
    if (mObject) mObject->Update(now);
}

void sndDevice::SetListenerPosition(const GVec3<float>& position) const
{
    if (mObject) mObject->SetListenerPosition(position);
}

void sndDevice::SetListenerAtVector(const GVec3<float>& at) const
{
    if (mObject) mObject->SetListenerAtVector(at);
}

void sndDevice::SetMasterVolume(float volume) const
{
    if (mObject) mObject->SetMasterVolume(volume);
}

float sndDevice::GetMasterVolume() const { return mObject ? mObject->GetMasterVolume() : 0.0f; }

void sndDevice::PausePlatform() const
{
    if (mObject) mObject->PausePlatform();
}

void sndDevice::ResumePlatform() const
{
    if (mObject) mObject->ResumePlatform();
}

int sndDevice::GetChannelCount() const { return mObject ? mObject->GetChannelCount() : 0; }

int sndDevice::GetSupportedChannelCount() const { return mObject ? mObject->GetSupportedChannelCount() : 0; }

sndChannel sndDevice::GetChannel() const
{
    // Once the device has as many channels as it supports, nothing more is asked of it and the
    // handle is empty.
    if (!mObject || mObject->GetChannelCount() == mObject->GetSupportedChannelCount()) return sndChannel();
    sndChannel channel(mObject->GetChannel());
    return channel.IsOk() ? channel : sndChannel();
}

sndPlayer sndDevice::GetPlayer(int count, float maxLatency) const
{
    if (!mObject) return sndPlayer();
    // The player's channels come on top of those the device already has. With 30 in use and 32
    // supported, a count of 2 passes and 3 gives 33 and is refused: the player is never cut down
    // to fit.
    const unsigned int wanted =
        static_cast<unsigned int>(count) + static_cast<unsigned int>(mObject->GetChannelCount());
    if (wanted > static_cast<unsigned int>(mObject->GetSupportedChannelCount())) return sndPlayer();
    sndPlayer player(mObject->GetPlayer(count, maxLatency));
    return player.IsOk() ? player : sndPlayer();
}

// --- sndChannel ---------------------------------------------------------

bool sndChannel::IsOk() const { return mObject && mObject->IsValid(); }

bool sndChannel::IsPlaying() const { return mObject && mObject->IsPlaying(); }

sndInstance sndChannel::Play(const sndSound& sound, EChannelPolicy policy, float startOffset) const
{
    // A paused channel takes no new sound: the play is refused, not queued for the resume.
    if (!mObject || !sound.IsOk() || mObject->IsPaused()) return sndInstance();
    return sndInstance(mObject->Play(sound.Get(), policy, startOffset));
}

// Plays without handing back an instance. The volume is the channel's own, so it stays in force
// for whatever the channel plays afterwards.
bool sndChannel::PlayAtVolume(const sndSound& sound, EChannelPolicy policy, float startOffset, float volume) const
{
    if (!mObject) return false;
    snd::CChannelBase::TPlayWith with;
    // A volume outside 0 to 1 only leaves the channel's volume as it was; the sound still plays.
    with.mSetChannelVolume = InUnitRange(volume);
    with.mChannelVolume = volume;
    // A refused play still sets a valid volume, so the caller finds the same channel volume
    // whether or not the sound started.
    if (!sound.IsOk() || mObject->IsPaused()) {
        if (with.mSetChannelVolume) mObject->SetVolume(volume);
        return false;
    }
    return mObject->Play(sound.Get(), policy, startOffset, with, nullptr);
}

void sndChannel::Stop() const
{
    if (mObject) mObject->Reset();
}

void sndChannel::Pause() const
{
    if (mObject) mObject->Pause();
}

void sndChannel::Resume() const
{
    if (mObject) mObject->Resume();
}

void sndChannel::SetVolume(float volume) const
{
    // Values out of range are ignored, not clamped: 1.5 leaves the old volume in place.
    if (mObject && InUnitRange(volume)) mObject->SetVolume(volume);
}

float sndChannel::GetVolume() const { return mObject ? mObject->GetVolume() : 1.0f; }

void sndChannel::SetAttenuationDistances(float min, float max) const
{
    // The near distance must be above zero and strictly below the far one. Any other pair, NaN
    // included, leaves the old distances.
    if (mObject && min > 0.0f && min < max) mObject->SetAttenuationDistances(min, max);
}

void sndChannel::SetAs2D() const
{
    if (mObject) mObject->SetAs2D();
}

// --- sndInstance --------------------------------------------------------

bool sndInstance::IsOk() const
{
    // An instance is usable only while both its ends are: a loaded sound and a valid channel. It
    // can therefore stop being OK while the handle still holds it.
    return mObject && mObject->GetSound() && mObject->GetSound()->IsLoaded() && mObject->GetChannel() &&
           mObject->GetChannel()->IsValid();
}

// An empty handle reads as stopped, so a caller waiting for the end of a sound does not wait on
// it.
int sndInstance::GetState() const { return mObject ? mObject->GetState() : snd::CInstance::eStopped; }

float sndInstance::GetVolume() const { return mObject ? mObject->GetVolume() : -1.0f; }

void sndInstance::SetVolume(float volume) const
{
    // Only values above 1 are held back here; all others go on to the instance.
    if (mObject && !(volume > 1.0f)) mObject->SetVolume(volume);
}

void sndInstance::SetPitch(float pitch) const
{
    // Pitch 0 passes. The software channel treats such a sound as one that cannot advance and does
    // not loop it.
    if (mObject && !(pitch < 0.0f)) mObject->SetPitch(pitch);
}

void sndInstance::SetLoop(bool loop, int count) const
{
    if (mObject) mObject->SetLoop(loop, count);
}

void sndInstance::SetPosition(const GVec3<float>& position) const
{
    if (mObject) mObject->SetPosition(position);
}

float sndInstance::GetPendingTime() const { return mObject ? mObject->GetPendingTime() : 0.0f; }

// The returned handle takes its own reference, so the sound outlives the instance for as long as
// the caller keeps it.
sndSound sndInstance::GetSound() const { return mObject ? sndSound(mObject->GetSound()) : sndSound(); }

void sndInstance::Stop() const
{
    if (mObject) mObject->Stop();
}

// --- sndPlayer ----------------------------------------------------------

bool sndPlayer::IsOk() const { return mObject && mObject->IsValid(); }

sndInstance sndPlayer::Play(const sndSound& sound, EPlayerPolicy policy, float startOffset) const
{
    // Refusals are settled before CPlayer::Play, so they do not touch its counts of dropped and
    // cut sounds. An empty handle can also mean that the drop policy turned the sound down.
    if (!mObject || !sound.IsOk() || mObject->IsPaused()) return sndInstance();
    return sndInstance(mObject->Play(sound.Get(), policy, startOffset));
}

bool sndPlayer::PlayAtVolume(const sndSound& sound, EPlayerPolicy policy, float startOffset, float volume) const
{
    // Unlike sndChannel::PlayAtVolume, a refused play changes nothing: the volume here goes with
    // the one play and not with the channel.
    if (!mObject || !sound.IsOk() || mObject->IsPaused()) return false;
    snd::CChannelBase::TPlayWith with;
    // As sndInstance::SetVolume: values above 1 are ignored.
    with.mSetVolume = !(volume > 1.0f);
    with.mVolume = volume;
    return mObject->Play(sound.Get(), policy, startOffset, with, nullptr);
}

void sndPlayer::Stop() const
{
    // This resets every channel of the player, not only the one that played last.
    if (mObject) mObject->Stop();
}

void sndPlayer::Pause() const
{
    if (mObject) mObject->Pause();
}

void sndPlayer::Resume() const
{
    if (mObject) mObject->Resume();
}

void sndPlayer::SetVolume(float volume) const
{
    // A valid volume goes to each of the player's channels, replacing what PlayAtVolume or
    // SetVolume set on any of them through its own handle.
    if (mObject && InUnitRange(volume)) mObject->SetVolume(volume);
}

void sndPlayer::SetAttenuationDistances(float min, float max) const
{
    if (mObject && min > 0.0f && min < max) mObject->SetAttenuationDistances(min, max);
}

// --- sndSound -----------------------------------------------------------

bool sndSound::IsOk() const { return mObject && mObject->IsLoaded(); }

float sndSound::GetDefaultVolume() const { return mObject ? mObject->GetDefaultVolume() : 1.0f; }

float sndSound::GetDefaultPitch() const { return mObject ? mObject->GetDefaultPitch() : 1.0f; }

void sndSound::SetDefaultVolume(float volume) const
{
    // Negative values are ignored. There is no upper limit here, unlike the volume of an instance.
    if (mObject && !(volume < 0.0f)) mObject->SetDefaultVolume(volume);
}

void sndSound::SetDefaultPitch(float pitch) const
{
    if (mObject && !(pitch < 0.0f)) mObject->SetDefaultPitch(pitch);
}

// An empty handle gives 1.0 and not 0, so a duration alone does not tell whether there is a sound;
// IsOk does.
double sndSound::GetDuration() const { return mObject ? static_cast<double>(mObject->GetDuration()) : 1.0; }

resFileId sndSound::GetFileId() const { return mObject ? mObject->GetFileId() : resFileId(); }

// --- sndMediaLibrary ----------------------------------------------------

sndSound sndMediaLibrary::RegisterSound(const vyn::io::CFileId& file) const
{
    // The limit is checked before the lookup, so a full library gives an empty handle even for a
    // file it already holds.
    if (!mObject || mObject->GetEntryCount() == kMaxEntries) return sndSound();
    return sndSound(mObject->RegisterSound(file));
}

void sndMediaLibrary::UnregisterSound(const sndSound& sound) const
{
    // Only the library's reference goes. The caller's handle keeps the sound alive through the
    // call, and other handles go on working after it.
    if (mObject && sound.IsOk()) mObject->UnregisterSound(sound.Get());
}

void sndMediaLibrary::UnregisterAll() const
{
    if (mObject) mObject->UnregisterAll();
}

} // namespace qor
