// Skin aliases.
#include "gui/base/CSkin.h"

namespace qor::gui {

CSkin::HStrNS CSkin::FullName(const resFileId& id)
{
    char text[1024];
    if (!id.GetFullName(text, sizeof text) || !text[0])
        return HStrNS();
    return HStrNS(text);
}

bool CSkin::AddAlias(const resFileId& source, const resFileId& target)
{
    TAlias alias;
    alias.mSource = FullName(source);
    if (alias.mSource.IsEmpty())
        return false;
    alias.mTarget = resFileId(target.GetFolder(), target.GetName(), target.GetExtension());
    return mAliases.push_back(alias) != nullptr;
}

const CSkin::TAlias* CSkin::FindAlias(const HStrNS& source) const
{
    for (const TAlias& alias : mAliases)
        if (alias.mSource == source)
            return &alias;
    return nullptr;
}

resFileId CSkin::GetSource(const resFileId& id) const
{
    const TAlias* alias = mAliases.empty() ? nullptr : FindAlias(FullName(id));
    const resFileId& from = alias ? alias->mTarget : id;
    return resFileId(from.GetFolder(), from.GetName(), from.GetExtension());
}

} // namespace qor::gui
