#pragma once
// The default properties of control classes, kept so that a screen change
// does not register every control's properties again.
//
// A control registers its properties in two passes over its
// RegisterProperties (counting, then filling), each definition looked up in
// the property registry. Registration takes no state of the control, so
// every control of one class ends with the same table, animations and mask:
// the first control of a class that a factory makes builds them the long
// way and they are kept here; every later one copies them in one step.
//
// One store per control factory (the factory's lifetime bounds the kept
// tables, which hold registry definitions and interned names). Main thread
// only.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "dtl/vector.h"
#include "gui/base/GuiPropAnimation.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gui {

// One control class's defaults.
struct TControlDefaults {
    // A property's name (its interned item) and handle.
    struct TNamed {
        const void* mItem;
        unsigned mHandle;
    };
    const std::type_info* mClass = nullptr;
    CPropTable mTable;
    dtl::vector<impl::CGuiPropAnimation> mAnimations;
    unsigned long long mAnimatedMask = 0;
    std::uint32_t mPropertiesSize = 0;
    // The named properties by item, then handle: the properties a layout
    // entry's keys name, found without walking every property.
    std::vector<TNamed> mByName;
    // Per distinct item, where its run in mByName begins: open addressing,
    // a slot holding that position + 1 (0 when empty), at least half the
    // slots empty. Empty when it could not be made (mByName is searched).
    std::vector<std::uint32_t> mFirstByItem;
    std::uint32_t mShift = 64; // 64 - log2(slots): the hash's top bits pick a slot

    static constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;
    // Where the run of `item` begins in mByName; kNoItem when no property
    // has that name.
    std::uint32_t FirstNamed(const void* item) const
    {
        if (mFirstByItem.empty()) {
            auto it = std::lower_bound(mByName.begin(), mByName.end(), item, [](const TNamed& named, const void* key) {
                return std::less<const void*>()(named.mItem, key);
            });
            return it != mByName.end() && it->mItem == item ? static_cast<std::uint32_t>(it - mByName.begin())
                                                            : kNoItem;
        }
        const std::size_t mask = mFirstByItem.size() - 1;
        for (std::size_t s = SlotOf(item, mShift);; s = (s + 1) & mask) {
            const std::uint32_t at = mFirstByItem[s];
            if (at == 0) return kNoItem;
            if (mByName[at - 1].mItem == item) return at - 1;
        }
    }
    // Fibonacci hashing of the item's address, top bits.
    static std::size_t SlotOf(const void* item, std::uint32_t shift)
    {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(item) * 0x9E3779B97F4A7C15ull) >> shift);
    }
};

class CControlDefaults {
public:
    using TDefaults = TControlDefaults;

    CControlDefaults() = default;
    CControlDefaults(const CControlDefaults&) = delete;
    CControlDefaults& operator=(const CControlDefaults&) = delete;

    // The defaults kept for the class, or null.
    const TDefaults* Find(const std::type_info& cls) const;
    // Keeps a copy of a freshly built control's defaults for its class (a
    // class already kept keeps its first). False, nothing kept, when memory
    // runs out.
    bool Keep(const std::type_info& cls, const CPropTableConst& table,
              const dtl::vector<impl::CGuiPropAnimation>& animations, unsigned long long animatedMask,
              std::uint32_t propertiesSize);
    void Clear() { mKept.clear(); }
    std::size_t GetCount() const { return mKept.size(); }

private:
    std::vector<std::unique_ptr<TDefaults>> mKept;
};

} // namespace qor::gui
