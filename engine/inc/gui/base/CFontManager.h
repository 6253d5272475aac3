#pragma once
// The GUI's fonts: up to 14 numbered slots filled at start-up, and a meta
// font that maps each 256-code page of the character set to a font file,
// whose fonts are loaded on first use and kept in a small cache.
//
// Meta-font document: { "metafont" [ { "file" <file id> "codepage" <int> } ... ] }.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gui/base/CFont.h"
#include "res/resFileId.h"

namespace qor::res {
class CResManager;
}

namespace qor::gui {

class CFontManager {
public:
    static constexpr std::uint32_t kMaxFonts = 14;
    // Page fonts kept by ClearCache.
    static constexpr std::uint32_t kCachedPages = 14;

    struct TFontPair {
        std::uint32_t fontId = 0;
        dtl::CRefPtr<CFont> font;
        // The file of a font added for first use, until it is loaded.
        resFileId pendingFile;
        bool pending = false;
    };
    struct TPageFile {
        std::uint32_t codepage = 0;
        resFileId file;
    };
    struct TPageFont {
        std::uint32_t page = 0;
        dtl::CRefPtr<CFont> font;
        std::uint32_t lastUse = 0;
    };

    CFontManager() = default;
    ~CFontManager() { Done(); }
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // Called before any load; not owned.
    void SetResManager(res::CResManager* manager) { mResManager = manager; }
    res::CResManager* GetResManager() const { return mResManager; }

    // Loads `file` into a new font and puts it in the slot `number` (an
    // existing slot of that number lets its old font go). False, slots
    // unchanged, when the file does not load, is not a sound font document
    // (logged with the file and the reason), or when all 14 slots hold other
    // numbers.
    [[nodiscard]] bool AddFont(std::uint32_t number, const resFileId& file);
    // Puts `file` in the slot `number` without reading it: the font loads
    // when the slot is first asked for, as AddFont would have loaded it, and
    // then replaces the slot's old font. A file that does not load then is
    // logged and the slot keeps the font it held, as when AddFont refuses a
    // file; a new slot stays in place empty, and look-ups of it answer null,
    // so that no other slot moves under a caller. False, slots unchanged,
    // when all 14 slots hold other numbers.
    [[nodiscard]] bool AddFontOnFirstUse(std::uint32_t number, const resFileId& file);
    // The slot's font, or null.
    dtl::CRefPtr<CFont> GetFont(std::uint32_t number) const;
    // The slot, or null; valid until the slots change (a slot added for
    // first use is loaded here).
    const TFontPair* FindFontPair(std::uint32_t number) const;

    // Replaces the page-file table with the meta font's (empty when the file
    // does not load or lacks "metafont"; elements without a "codepage"
    // integer or a "file" reference are passed over) and empties the cache.
    void LoadMetaFont(const resFileId& file);
    // The font of the character's page (bits 8 to 15), loaded on first use;
    // U+2019 and U+30FB fall back to the pages of ' and U+00B7 when their
    // own page has no file; null for a page without a file. A page file that
    // does not load yields an empty font (no glyphs), cached all the same.
    dtl::CRefPtr<CFont> GetCharFont(std::uint32_t code);
    // Frees every resource document nobody holds any more, then trims the
    // page-font cache to the 14 most recently found fonts.
    void ClearCache();
    // Releases the page fonts, the page files and the slots; forgets the
    // resource manager.
    void Done();

    std::uint32_t GetFontCount() const { return mFonts.size(); }
    std::uint32_t GetPageFileCount() const { return mPageFiles.size(); }
    std::uint32_t GetCachedPageCount() const { return mPageFonts.size(); }
    const TPageFont* GetCachedPage(std::uint32_t i) const { return i < mPageFonts.size() ? &mPageFonts[i] : nullptr; }
    const TPageFile* GetPageFile(std::uint32_t i) const { return i < mPageFiles.size() ? &mPageFiles[i] : nullptr; }

private:
    // A new font bound to the document of `file`; `ok` says whether Init
    // succeeded. Null only when no memory.
    dtl::CRefPtr<CFont> LoadFont(const resFileId& file, bool& ok) const;

    // The slot of `number`, or null when no slot holds it.
    TFontPair* Find(std::uint32_t number) const;
    // Whether `number` has a slot or one is free for it; logs when all 14
    // slots hold other numbers.
    bool HasRoomFor(std::uint32_t number) const;
    // The slot of `number`, or a new one at the end; null when all 14 slots
    // hold other numbers.
    TFontPair* SlotFor(std::uint32_t number);

    res::CResManager* mResManager = nullptr;
    // Slots added for first use are filled in by the const look-ups.
    mutable dtl::fvector<TFontPair, kMaxFonts> mFonts;
    dtl::svector<TPageFile> mPageFiles;
    dtl::svector<TPageFont> mPageFonts;
    // Advances at every cache hit and insertion, so that the smallest stamp
    // marks the least recently found page font.
    std::uint32_t mUseStamp = 0;
};

} // namespace qor::gui
