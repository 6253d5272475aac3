#include "res/CResData.h"

#include "ResDictIndex.h"

namespace qor::res {

// The walk, by type:
//  - dictionary: OnDictOpen; when the size field is 0, for each pair OnKey
//    (the key is not walked further) then the value's walk; OnDictClose.
//  - array: OnArrayOpen; the elements of a plain array (a binary array has
//    no child nodes); OnArrayClose.
//  - function: OnFnOpen; the arguments; OnFnClose.
//  - reference: OnRefOpen; when it answers non-zero, the target's walk,
//    whose result does not matter; then OnRefClose, whose answer is the
//    result. A reference never stops the walk on the target's account.
//  - anything else: OnVal.
// Any 0 stops the walk with false. Recursion is bounded by the depth limit
// that every resource's block was checked against.
bool CResData::Enumerate(CRes::IEnumerate* e) const
{
    if (!e) return false;
    switch (GetType()) {
    case eDict: {
        if (!e->OnDictOpen(*this)) return false;
        if (GetSize() == 0) {
            const std::uint32_t pairs = GetCount();
            for (std::uint32_t i = 0; i < pairs; ++i) {
                if (!e->OnKey(*GetChild(2 * i))) return false;
                if (!GetChild(2 * i + 1)->Enumerate(e)) return false;
            }
        }
        return e->OnDictClose(*this) != 0;
    }
    case eArray: {
        if (!e->OnArrayOpen(*this)) return false;
        const std::uint32_t n = GetChildCount();
        for (std::uint32_t i = 0; i < n; ++i)
            if (!GetChild(i)->Enumerate(e)) return false;
        return e->OnArrayClose(*this) != 0;
    }
    case eFunction: {
        if (!e->OnFnOpen(*this)) return false;
        const std::uint32_t n = GetCount();
        for (std::uint32_t i = 0; i < n; ++i)
            if (!GetChild(i)->Enumerate(e)) return false;
        return e->OnFnClose(*this) != 0;
    }
    case eRef:
        if (e->OnRefOpen(*this))
            static_cast<void>(GetTarget()->Enumerate(e)); // a walk stopped inside the target still closes the reference
        return e->OnRefClose(*this) != 0;
    default: return e->OnVal(*this) != 0;
    }
}

const CResData* CResData::DictFind(const CRes& res, const vyn::HashString<vyn::CHStrMgrNS>& key) const
{
    return detail::CResDictIndex::DictFind(res, *this, key.GetItem());
}

} // namespace qor::res
