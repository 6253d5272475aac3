#pragma once
// A skin: aliases between asset files, so that one set of layouts can be
// dressed in other artwork. The asset manager passes every requested file id
// through the current skin (GetSource) before it looks up the sprite.
//
// An alias is keyed by the full name of its source file: folder text, name
// text, then "." and the extension when there is one (no separator between
// folder and name: the folder carries its own), interned case-insensitively,
// so names that differ only in letter case match. Lookups take the first
// alias of a name; no chains are followed.
//
// A skin document (outside bytes: checked whole before use) is a dictionary
// whose "aliases" entry is an array of pairs [ source target ], each a file
// id or a string holding a full path. A value type; main thread only.
#include <cstdint>

#include "dtl/vector.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::res {
class CResLock;
}

namespace qor::gui {

class CSkin {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    struct TAlias {
        HStrNS mSource;    // full name of the aliased file
        resFileId mTarget; // the file that replaces it
    };

    // A document with more aliases than this is refused.
    static constexpr std::uint32_t kMaxAliases = 4096;

    CSkin() = default;
    CSkin(const CSkin& other) = default;
    CSkin& operator=(const CSkin& other) = default;
    ~CSkin() = default;

    // Appends an alias from the full name of `source` to `target`; earlier
    // aliases of that name keep winning. False, nothing added, when either
    // file id is empty, the full name does not fit 1023 characters, or the
    // list cannot grow.
    [[nodiscard]] bool AddAlias(const resFileId& source, const resFileId& target);
    // The file to use for `id`: the target of the first alias of its full
    // name, else `id` itself; only folder, name and extension are carried.
    resFileId GetSource(const resFileId& id) const;
    // The first alias whose source is `source`, or null.
    const TAlias* FindAlias(const HStrNS& source) const;

    std::uint32_t GetAliasCount() const { return mAliases.size(); }
    const TAlias& GetAlias(std::uint32_t i) const { return mAliases[i]; }

    // Replaces the aliases with those of a skin document. A document that is
    // not a dictionary, lacks "aliases", holds anything but pairs of file
    // ids or full-path strings, has an empty or over-long name, or more than
    // kMaxAliases pairs is refused: false, `reason` says why, and the skin
    // is unchanged. On success `reason` is null.
    [[nodiscard]] bool Load(const res::CResLock& document, const char*& reason);

private:
    dtl::svector<TAlias> mAliases;
};

} // namespace qor::gui
