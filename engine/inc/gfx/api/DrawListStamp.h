#pragma once
// A number that moves whenever anything an object's kept draw list was made
// from may have changed: an object's visual list or skin tables, a visual's
// flags or materials, a material's shader instance or subsets. An object
// keeps the draws it queues (instance, subset, id, whether the world matrix
// goes along) with the value it saw; its commit replays them while the value
// holds instead of walking visual, materials and subsets again. The edits
// are rare (loading, a first write to a shared material, a reload), so one
// number for all costs a rebuild of every list now and then and saves each
// commit the walk. Main thread only.

#include <cstdint>

namespace qor::gfx {

class CDrawListStamp {
public:
    // Never 0, which a list that was never made keeps.
    static std::uint64_t Current() { return sValue; }
    static void Bump() { ++sValue; }

private:
    static inline std::uint64_t sValue = 1;
};

} // namespace qor::gfx
