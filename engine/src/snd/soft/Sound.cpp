// The in-memory sound (see Sound.h).
#include "snd/soft/Sound.h"

#include "snd/base/API.h"
#include "snd/base/MediaLibrary.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"

namespace qor::snd {

// A sound that failed to load is deleted here and never handed out, so RegisterSound can take null
// to mean failure.
CSoundBase* CSoundBase::Create(const CMediaLibrary* library, const vyn::io::CFileId& file)
{
    CSound* sound = vyn::mem::New<CSound>(library, file);
    if (sound && !sound->IsLoaded()) {
        vyn::mem::Delete(sound);
        sound = nullptr;
    }
    return sound;
}

// Any missing link, be it library, API, file system or stream, leaves the sound unloaded, which
// Create then checks.
CSound::CSound(const CMediaLibrary* library, const vyn::io::CFileId& file) : CSoundBase(library)
{
    const CAPI* module = library ? library->GetModule() : nullptr;
    vyn::io::CFileSystem* files = module ? module->GetFileSystem() : nullptr;
    vyn::IInputStream* stream = files ? files->OpenInputStream(file) : nullptr;
    if (!stream) return;
    // The file's size lets the reader refuse a lying chunk before it reads.
    unsigned int size = 0;
    // Size 0 means unknown: the reader then grows its block piece by piece.
    if (!files->GetFileSize(file, size)) size = 0;
    if (Load(stream, size)) mFileId.SetFileId(file);
    static_cast<void>(files->Close(stream)); // read already; nothing to lose
}

CSound::~CSound() { mWave.End(); }

bool CSound::Load(vyn::IInputStream* stream, unsigned int streamSize)
{
    // Cleared first, so a failed load leaves no old duration behind.
    mLoaded = false;
    mDuration = 0.0f;
    if (!mWave.Load(stream, streamSize)) return false;
    // The reader refuses a rate of 0, so the division holds: 88200 frames at 44100 give 2 seconds.
    mDuration = static_cast<float>(mWave.mFrameCount) / static_cast<float>(mWave.mSampleRate);
    mLoaded = true;
    return true;
}

} // namespace qor::snd
