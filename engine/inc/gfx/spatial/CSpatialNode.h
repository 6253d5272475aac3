#pragma once
// A registered frame's item in its scene's spatial index: the volume tree's
// item with the frame as user pointer. Bit 0 of mFlags: queued for refresh.

#include "gfx/spatial/TBoundingSphere.h"
#include "phy/col/VolTree.h"

namespace qor::gfx {

class ISpatialFrame;

class CSpatialNode : public phy::col::VolTree::Item {
public:
    static constexpr std::uint32_t kQueued = 1;
    // Moves on every refresh that takes nodes off a queue: whoever noted that
    // some nodes were queued knows the note is stale once this has moved.
    static inline std::uint64_t sRefreshes = 0;

    explicit CSpatialNode(void* frame) : Item(frame) {}

    ISpatialFrame* GetFrame() const { return static_cast<ISpatialFrame*>(mUser); }
    bool IsQueued() const { return (mFlags & kQueued) != 0; }

    // Queues the node for the manager's next refresh, once. False when the
    // queue could not grow (the node then stays unqueued).
    [[nodiscard]] bool SetDirty();

    // The sphere around the node's volume: centred on the middle of its x, y
    // and z ranges, reaching the corners of that box. An empty volume gives
    // radius 0 at the origin.
    TBoundingSphere<float> GetSphere() const;
};

} // namespace qor::gfx
