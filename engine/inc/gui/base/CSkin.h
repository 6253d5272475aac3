#pragma once
// A skin: aliases between asset files, so that a requested picture can be
// redirected to other artwork. Names match without regard to letter case;
// the first alias of a name wins and no chains are followed.

#include "dtl/vector.h"
#include "res/resFileId.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {

class CSkin {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    struct TAlias {
        HStrNS mSource; // full name of the aliased file
        resFileId mTarget;
    };

    // Appends an alias from the full name of `source` to `target`; false when
    // no memory or the name is empty or too long.
    bool AddAlias(const resFileId& source, const resFileId& target);
    // The file to use in place of `id`: the first matching alias's target
    // (folder, name, extension), else `id`'s own.
    resFileId GetSource(const resFileId& id) const;
    const TAlias* FindAlias(const HStrNS& source) const;
    std::uint32_t GetAliasCount() const { return mAliases.size(); }

    // The full name of `id` interned without regard to letter case; empty
    // when it does not fit 1024 characters.
    static HStrNS FullName(const resFileId& id);

private:
    dtl::svector<TAlias> mAliases;
};

} // namespace qor::gui
