// The media library (see MediaLibrary.h).
#include "snd/base/MediaLibrary.h"

#include "snd/base/SoundBase.h"

namespace qor::snd {

namespace {

// Folder, then name, then extension, each by the identity of its interned
// item: a stable order that needs no text comparison.
bool KeyLess(const resFileId& a, const resFileId& b)
{
    const auto* af = a.GetFolder().GetItem();
    const auto* bf = b.GetFolder().GetItem();
    if (af != bf) return af < bf;
    const auto* an = a.GetName().GetItem();
    const auto* bn = b.GetName().GetItem();
    if (an != bn) return an < bn;
    return a.GetExtension().GetItem() < b.GetExtension().GetItem();
}

} // namespace

CMediaLibrary::~CMediaLibrary() { UnregisterAll(); }

// Returns the one sound kept for a file, loading it on first request. The entries stay sorted by
// KeyLess, so an insert may go only at the place the bisection finds.
CSoundBase* CMediaLibrary::RegisterSound(const vyn::io::CFileId& file)
{
    resFileId key;
    key.SetFileId(file);
    // Lower bound by bisection.
    unsigned int lo = 0;
    unsigned int hi = mEntries.size();
    while (lo < hi) {
        const unsigned int mid = lo + (hi - lo) / 2;
        if (KeyLess(mEntries[mid].first, key))
            lo = mid + 1;
        else
            hi = mid;
    }
    TEntry* entry;
    // lo is now the first entry not below the key, or the end. An equal key there means the file
    // is already registered, so no second entry is made.
    if (lo < mEntries.size() && mEntries[lo].first == key) {
        entry = &mEntries[lo];
    } else {
        entry = mEntries.insert(mEntries.begin() + lo, TEntry(key, dtl::CRefPtr<CSoundBase>()));
        if (!entry) return nullptr;
    }
    // A failed load leaves the entry in place with no sound, so the next registration of the same
    // file tries again.
    if (!entry->second) entry->second = CSoundBase::Create(this, file);
    return entry->second.get();
}

void CMediaLibrary::UnregisterSound(const CSoundBase* sound)
{
    if (!sound) return;
    for (unsigned int i = 0; i < mEntries.size(); ++i) {
        // The entries are ordered by file, not by sound, so finding a pointer takes a walk through
        // them all. The erase shifts the later entries, and the loop must not go on after it.
        if (mEntries[i].second.get() == sound) {
            mEntries.erase(mEntries.begin() + i);
            return;
        }
    }
}

void CMediaLibrary::UnregisterAll()
{
    for (unsigned int i = 0; i < mEntries.size(); ++i) mEntries[i].second.reset();
    mEntries.clear();
}

} // namespace qor::snd
