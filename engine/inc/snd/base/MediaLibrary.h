#pragma once
// The registry of loaded sounds, keyed by the file they came from, so that a
// file is loaded once however often it is registered. Main thread only.
#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "res/resFileId.h"
#include "snd/base/SharedRefCount.h"
#include "snd/base/SoundBase.h"
#include "vyn/io/FileId.h"

namespace qor::snd {

class CAPI;

class CMediaLibrary : public CSharedRefCount {
public:
    using TEntry = dtl::pair<resFileId, dtl::CRefPtr<CSoundBase>>;

    explicit CMediaLibrary(const CAPI* api) : mModule(api) {}
    ~CMediaLibrary() override;

    // The sound of `file` (folder, name and extension compared without
    // letter case): the one already loaded, or a new one. A file that fails
    // to load keeps an entry without a sound and is tried again next time.
    // Null when it cannot be loaded (or memory runs out).
    [[nodiscard]] CSoundBase* RegisterSound(const vyn::io::CFileId& file);
    // Removes the first entry holding `sound`; nothing when there is none.
    void UnregisterSound(const CSoundBase* sound);
    // Drops every sound reference, then every entry.
    void UnregisterAll();

    unsigned int GetEntryCount() const { return mEntries.size(); }
    const TEntry& GetEntry(unsigned int index) const { return mEntries[index]; }
    const CAPI* GetModule() const { return mModule; }

private:
    const CAPI* mModule;
    dtl::svector<TEntry> mEntries; // sorted by the identity of folder, name, extension
};

} // namespace qor::snd
