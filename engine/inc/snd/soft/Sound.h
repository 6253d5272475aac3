#pragma once
// The in-memory sound: a WAVE file loaded whole, with its duration, default
// volume and pitch and the identity of its file. Loaded on the main thread;
// afterwards the samples are only read (by the audio thread while a voice
// plays them), and an instance keeps the sound alive while it plays.
#include "snd/base/SoundBase.h"
#include "snd/soft/formats/Wave.h"

namespace qor::vyn {
class IInputStream;
}

namespace qor::snd {

class CSound : public CSoundBase {
public:
    // Opens `file` through the file system and loads it; IsLoaded tells
    // whether that worked.
    CSound(const CMediaLibrary* library, const vyn::io::CFileId& file);
    // A sound not read from a file yet (see Load).
    explicit CSound(const CMediaLibrary* library) : CSoundBase(library) {}
    ~CSound() override;

    // Loads the wave from `stream` (see CWave::Load, also for `streamSize`);
    // on success sets the duration and the loaded flag. The caller keeps the
    // stream.
    [[nodiscard]] bool Load(vyn::IInputStream* stream, unsigned int streamSize = 0);

    const CWave& GetWave() const { return mWave; }

private:
    CWave mWave;
};

} // namespace qor::snd
