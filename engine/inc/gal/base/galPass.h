#pragma once
// Render pass handle: a pass name and the small index the render manager
// gave it. Indices are handed out 0, 1, 2 ... in order of first registration
// and never change; -1 stands for a name that is not registered (and for "no
// pass", with the empty name).

#include <cstdint>

#include "vyn/strings/HashString.h"

namespace qor {

struct galPass {
    vyn::HashString<vyn::CHStrMgrNS> mName;
    std::int32_t mIndex = -1;

    galPass() = default;
    galPass(const vyn::HashString<vyn::CHStrMgrNS>& name, std::int32_t index) : mName(name), mIndex(index) {}

    bool IsValid() const { return mIndex >= 0; }
    friend bool operator==(const galPass& a, const galPass& b) { return a.mIndex == b.mIndex && a.mName == b.mName; }
};

} // namespace qor
