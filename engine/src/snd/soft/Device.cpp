// The software sound device (see Device.h).
#include "snd/soft/Device.h"

#include "sal/audio/AudioOut.h"
#include "snd/base/API.h"
#include "snd/base/ChannelBase.h"
#include "snd/soft/AudioSafeRegion.h"
#include "snd/soft/mixer/Mixer.h"
#include "vyn/mem/memory.h"

namespace qor::snd {

CDeviceBase* CDeviceBase::Create(const CAPI* api, int index)
{
    if (index != 0) return nullptr;
    CDevice* device = vyn::mem::New<CDevice>(api, index);
    if (device && !device->Init(api && api->GetOutputOnFirstPlay())) {
        vyn::mem::Delete(device);
        device = nullptr;
    }
    return device;
}

CDevice::CDevice(const CAPI* api, int index) : CDeviceBase(api, index) { mSupportedChannelCount = 0; }

CDevice::~CDevice()
{
    // Channels first: they stop their voices under the output's lock.
    DetachChannels();
    ResetChannels();
    if (mAudioOut) {
        mAudioOut->Disable();
        mAudioOut->Close();
        vyn::mem::Delete(mAudioOut);
        mAudioOut = nullptr;
    }
    vyn::mem::Delete(mMixer);
    mMixer = nullptr;
}

bool CDevice::Init(bool deferOutput)
{
    mSupportedChannelCount = kChannels;
    mMixer = vyn::mem::New<CMixer>();
    if (deferOutput) {
        // No output to ask yet: the mix is in the format outputs prefer.
        mOutputDeferred = mMixer && mMixer->Init(sal::CAudioOut::kPreferredParams, kChannels, true, kMixBufferFrames);
        return mOutputDeferred;
    }
    mAudioOut = sal::CAudioOut::CreateSesion();
    if (!mMixer || !mAudioOut) return false;
    const sal::CAudioOut::TOutputParams params = mAudioOut->GetBestParams();
    if (!mMixer->Init(params, kChannels, true, kMixBufferFrames)) return false;
    if (mAudioOut->Open(mMixer->GetOutputParams(), dtl::bind_method<&CMixer::Process>(mMixer)) != 0) return false;
    mAudioOut->Enable();
    return true;
}

bool CDevice::WillPlay()
{
    if (!mOutputDeferred) return mAudioOut != nullptr;
    // Tried once: a platform that refuses now would refuse every play.
    mOutputDeferred = false;
    sal::CAudioOut* output = sal::CAudioOut::CreateSesion();
    if (!output) return false;
    if (output->Open(mMixer->GetOutputParams(), dtl::bind_method<&CMixer::Process>(mMixer)) != 0) {
        vyn::mem::Delete(output);
        return false;
    }
    // Kept before it starts: from the first callback on, the main thread's
    // changes go under the output's lock. An inactive application's output
    // starts when it becomes active again (CAppDelegate::DidBecomeActive).
    mAudioOut = output;
    if (sal::gAudioWanted) mAudioOut->Enable();
    return true;
}

void CDevice::Update(double now)
{
    AdvanceClock(now);
    ++mUpdateCount;
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        if (mChannels[i] && mChannels[i]->HasRetired()) mChannels[i]->CollectRetired();
}

void CDevice::SetMasterVolume(float volume)
{
    CDeviceBase::SetMasterVolume(volume);
    if (mMixer) {
        TAudioSafeRegion region(mAudioOut);
        mMixer->SetVolume(static_cast<unsigned char>(mMasterVolume * 255.0f));
    }
}

void CDevice::SetListenerPosition(const GVec3<float>& position)
{
    if (position == mListenerPosition) return;
    TAudioSafeRegion region(mAudioOut);
    mListenerPosition = position;
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        if (mChannels[i]) mChannels[i]->SetNeedUpdate(true);
}

void CDevice::SetListenerAtVector(const GVec3<float>& at)
{
    if (at == mListenerAt) return;
    TAudioSafeRegion region(mAudioOut);
    mListenerAt = at;
    for (unsigned int i = 0; i < mChannels.size(); ++i)
        if (mChannels[i]) mChannels[i]->SetNeedUpdate(true);
}

} // namespace qor::snd
