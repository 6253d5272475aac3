// The default property tables of control classes.
#include "gui/base/ControlDefaults.h"

#include <algorithm>
#include <functional>
#include <new>

namespace qor::gui {

const CControlDefaults::TDefaults* CControlDefaults::Find(const std::type_info& cls) const
{
    for (const auto& kept : mKept)
        if (*kept->mClass == cls) return kept.get();
    return nullptr;
}

bool CControlDefaults::Keep(const std::type_info& cls, const CPropTableConst& table,
                            const dtl::vector<impl::CGuiPropAnimation>& animations, unsigned long long animatedMask,
                            std::uint32_t propertiesSize)
{
    if (Find(cls)) return true;
    if (table.GetSize() == 0) return false; // nothing worth keeping: copies read the kept table
    std::unique_ptr<TDefaults> kept(new (std::nothrow) TDefaults);
    if (!kept) return false;
    kept->mClass = &cls;
    kept->mTable = table.Clone();
    if (kept->mTable.GetSize() != table.GetSize()) return false;
    // Controls look their properties up by name while they load: the copies
    // ask this table, indexed once, rather than each building an index.
    if (const ptable* copied = kept->mTable.GetPTable()) (void)copied->make_index();
    if (!kept->mAnimations.copy_from(animations)) return false;
    kept->mByName.reserve(table.GetSize());
    for (std::uint32_t i = 0; i < table.GetSize(); ++i)
        if (const void* item = table.GetName(i).GetItem()) kept->mByName.push_back({item, i});
    std::sort(kept->mByName.begin(), kept->mByName.end(), [](const TDefaults::TNamed& a, const TDefaults::TNamed& b) {
        return std::less<const void*>()(a.mItem, b.mItem) || (a.mItem == b.mItem && a.mHandle < b.mHandle);
    });
    // The first of each item's run, hashed: twice the names' slots at
    // least, a power of two. Without the memory the sorted list serves.
    std::size_t slots = 8;
    std::uint32_t bits = 3;
    while (slots < 2 * kept->mByName.size()) {
        slots *= 2;
        ++bits;
    }
    try {
        kept->mFirstByItem.assign(slots, 0u);
        kept->mShift = 64 - bits;
        for (std::size_t i = 0; i < kept->mByName.size(); ++i) {
            const void* item = kept->mByName[i].mItem;
            if (i > 0 && kept->mByName[i - 1].mItem == item) continue;
            for (std::size_t s = TDefaults::SlotOf(item, kept->mShift);; s = (s + 1) & (slots - 1))
                if (kept->mFirstByItem[s] == 0) {
                    kept->mFirstByItem[s] = static_cast<std::uint32_t>(i + 1);
                    break;
                }
        }
    } catch (const std::bad_alloc&) {
        kept->mFirstByItem.clear();
    }
    kept->mAnimatedMask = animatedMask;
    kept->mPropertiesSize = propertiesSize;
    mKept.push_back(std::move(kept));
    return true;
}

} // namespace qor::gui
