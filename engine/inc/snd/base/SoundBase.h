#pragma once
// Loaded sound data with its default volume and pitch and its duration. The
// in-memory WAVE sound (snd/soft/Sound.h) is this system's only kind.
#include "res/resFileId.h"
#include "snd/base/SharedRefCount.h"
#include "vyn/io/FileId.h"

namespace qor::snd {

class CMediaLibrary;

class CSoundBase : public CSharedRefCount {
public:
    explicit CSoundBase(const CMediaLibrary* library) : mLibrary(library) {}

    // The platform's sound factory: a loaded in-memory sound of `file`, or
    // null when the file cannot be opened or is not a WAVE file it plays.
    [[nodiscard]] static CSoundBase* Create(const CMediaLibrary* library, const vyn::io::CFileId& file);

    bool IsLoaded() const { return mLoaded; }
    float GetDuration() const { return mDuration; }
    float GetDefaultPitch() const { return mDefaultPitch; }
    float GetDefaultVolume() const { return mDefaultVolume; }
    void SetDefaultPitch(float pitch) { mDefaultPitch = pitch; }
    void SetDefaultVolume(float volume) { mDefaultVolume = volume; }
    const resFileId& GetFileId() const { return mFileId; }
    const CMediaLibrary* GetLibrary() const { return mLibrary; }

protected:
    const CMediaLibrary* mLibrary;
    resFileId mFileId;
    float mDuration = 0.0f;
    float mDefaultPitch = 1.0f;
    float mDefaultVolume = 1.0f;
    bool mLoaded = false;
};

} // namespace qor::snd
