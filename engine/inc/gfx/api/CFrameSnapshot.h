#pragma once
// A ring of snapshots of the local transforms (position and rotation) of
// every node of one frame's hierarchy, for replaying the latest poses of a
// character. Recorded nodes: the frame's node and its subtree in pre-order,
// skipping any nested hierarchy (another root) with its subtree, so an
// object linked under a bone is not recorded with the character.
//
// The snapshot watches the hierarchy's structure counter and collects its
// nodes again when the tree changed; the history survives when the number
// of recorded nodes stayed the same and is dropped otherwise.
//
// No reference is held on the frame: its owner keeps it alive while the
// snapshot is bound. Main thread only.

#include <cstdint>

#include "dtl/vector.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor::gfx {

class CScnFrame;
class CHierarchyNode;

class CFrameSnapshot {
public:
    struct TRecord {
        GVec3<float> mPos;
        numeric::TQuaternion<float> mRot;
    };

    CFrameSnapshot() = default;
    ~CFrameSnapshot() { End(); }
    CFrameSnapshot(const CFrameSnapshot&) = delete;
    CFrameSnapshot& operator=(const CFrameSnapshot&) = delete;

    // Binds the frame with room for `capacity` snapshots and an empty
    // history. Binding again (same frame or another) starts over with the
    // new capacity. A null frame or a capacity of 0 unbinds, like End, and
    // gives false; so does a record block that cannot be had.
    [[nodiscard]] bool Init(CScnFrame* frame, std::uint32_t capacity);
    // Empty history, node count and records sized for the current tree.
    void ResetTransforms();
    // Takes frame; drops the history only when its recorded node count
    // differs from the current one.
    void ResetFrame(CScnFrame* frame);
    // Records the current local transforms into the next slot of the ring;
    // nothing when unbound.
    void TakeSnapshot();
    // Writes the local transforms of snapshot `slot` back to the nodes. False
    // (nothing written) for a slot that holds no snapshot, or when the tree
    // has changed shape since the history was taken.
    [[nodiscard]] bool Restore(std::uint32_t slot) const;
    void End();

    std::uint32_t GetCapacity() const { return mCapacity; }
    std::uint32_t GetStored() const { return mStored; }
    std::uint32_t GetNewest() const { return mNewest; }
    std::uint32_t GetNodeCount() const { return mNodes; }
    CScnFrame* GetFrame() const { return mFrame; }
    // Record `node` of snapshot `slot`; null out of range.
    const TRecord* GetRecord(std::uint32_t slot, std::uint32_t node) const;

private:
    // Calls fn(node) for each recorded node in pre-order; stops after max.
    template <class Fn> std::uint32_t Walk(std::uint32_t max, Fn fn) const;
    std::uint32_t CountNodes() const;
    std::uint32_t RootCounter() const;
    bool SlotHolds(std::uint32_t slot) const;

    std::uint32_t mCapacity = 0;
    std::uint32_t mStored = 0;
    std::uint32_t mNewest = 0;
    std::uint32_t mNodes = 0;
    std::uint32_t mStructureSeen = 0;
    CScnFrame* mFrame = nullptr;
    dtl::svector<TRecord> mRecords;
};

} // namespace qor::gfx
