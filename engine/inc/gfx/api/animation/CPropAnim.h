#pragma once
// A property animation: plays keyframe animations onto the animatable
// properties of the frames of a hierarchy (what each frame adds through
// CScnFrame::AddAnimProps: a scene object its visuals' groups). Owners
// (objects, groups, cameras) update it from their render update. A hidden
// scene object's property animation does not advance at all.
//
// Groups of the table: an anmPropHeader keyed by the frame's node name, then
// the frame's properties. The table is generated again when the binding or
// the hierarchy's property-change count changes. Main thread only.

#include <cstdint>

#include "dtl/vector.h"
#include "gfx/api/CScnAnim.h"

namespace qor::gfx {

class CPropAnim : public CScnAnim {
public:
    CPropAnim() = default;
    ~CPropAnim() override;

    void Done() override;
    // Switches at the given point without cross-fading.
    int AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                      const anmTransitionInfo& transition) override;
    // Drops the group of `node`, a frame of the hierarchy.
    void NotifyAnimable(CHierarchyNode* node) override;
    void NotifySincronizable(CHierarchyNode* node) { (void)node; }

    void Update(int ms) override;
    // The groups of the frames that the current animation has channels for.
    void GenerateAnimTable();
    void OnAnimUpdate();
    void InitializeAnimTable();

private:
    // Each group of the table, in table order: its frame's node, where its
    // properties start and how many there are.
    struct TGroup {
        CHierarchyNode* mNode = nullptr;
        std::uint32_t mFirst = 0;
        std::uint32_t mCount = 0;
    };

    std::int32_t mPropCount = 0;
    dtl::vector<TGroup> mGroups;
};

} // namespace qor::gfx
