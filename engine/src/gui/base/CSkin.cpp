// Aliases between asset files and the skin document reader (see CSkin.h).
#include "gui/base/CSkin.h"

#include "res/CResLock.h"

namespace qor::gui {

namespace {

using HStrNS = CSkin::HStrNS;

// The interned full name of a file id; empty when it has no name parts or
// does not fit (a cut name would alias another file).
HStrNS FullName(const resFileId& id)
{
    char text[resFileId::kFullNameSize];
    if (id.IsEmpty() || !id.GetFullName(text, sizeof text)) return HStrNS();
    return HStrNS(text);
}

// A file id from a file id node or a string node holding a full path; empty
// for every other node.
resFileId FileOf(const res::CResLock& node)
{
    const res::EType type = node.GetType();
    if (type != res::eFileId && type != res::eString) return resFileId();
    return node.AsFile(resFileId());
}

} // namespace

bool CSkin::AddAlias(const resFileId& source, const resFileId& target)
{
    const HStrNS name = FullName(source);
    if (name.IsEmpty() || target.IsEmpty()) return false;
    TAlias alias;
    alias.mSource = name;
    alias.mTarget = target;
    return mAliases.push_back(alias) != nullptr;
}

resFileId CSkin::GetSource(const resFileId& id) const
{
    if (!mAliases.empty()) {
        const HStrNS name = FullName(id);
        if (const TAlias* alias = name.IsEmpty() ? nullptr : FindAlias(name))
            return resFileId(alias->mTarget.GetFolder(), alias->mTarget.GetName(), alias->mTarget.GetExtension());
    }
    return resFileId(id.GetFolder(), id.GetName(), id.GetExtension());
}

const CSkin::TAlias* CSkin::FindAlias(const HStrNS& source) const
{
    for (const TAlias& alias : mAliases)
        if (alias.mSource == source) return &alias;
    return nullptr;
}

bool CSkin::Load(const res::CResLock& document, const char*& reason)
{
    reason = nullptr;
    if (document.GetType() != res::eDict) {
        reason = "a skin document is a dictionary";
        return false;
    }
    const res::CResLock pairs = document(HStrNS("aliases"));
    if (pairs.GetType() != res::eArray) {
        reason = "\"aliases\" is missing or not an array";
        return false;
    }
    if (pairs.GetCount() > kMaxAliases) {
        reason = "too many aliases";
        return false;
    }
    // Everything is checked into a skin of its own first, so that a refused
    // document leaves this one as it was.
    CSkin loaded;
    if (!loaded.mAliases.reserve(pairs.GetCount())) {
        reason = "out of memory";
        return false;
    }
    for (std::uint32_t i = 0; i < pairs.GetCount(); ++i) {
        const res::CResLock pair = pairs.ArrayVal(i);
        if (pair.GetType() != res::eArray || pair.GetCount() != 2) {
            reason = "an alias is not a pair [ source target ]";
            return false;
        }
        const resFileId source = FileOf(pair.ArrayVal(0));
        const resFileId target = FileOf(pair.ArrayVal(1));
        if (source.IsEmpty() || target.IsEmpty()) {
            reason = "an alias names no file";
            return false;
        }
        if (!loaded.AddAlias(source, target)) {
            reason = "an alias names a file too long or could not be stored";
            return false;
        }
    }
    mAliases = loaded.mAliases;
    return true;
}

} // namespace qor::gui
