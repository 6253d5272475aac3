#pragma once
// A barrier: a closed polygon of the ice that the player must not skate
// into, with its wall. The perimeter's ring is closed by its data (the first
// point stored again last), so k corners are k + 1 points.

#include "game/WaveRecords.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/root/gfxAPI.h"

namespace qor {

class CBarrier {
public:
    CBarrier() = default;
    // Deletes the perimeter, releases the wall object.
    ~CBarrier();
    CBarrier(const CBarrier&) = delete;
    CBarrier& operator=(const CBarrier&) = delete;

    // Takes ownership of `perimeter` (a perimeter held before is deleted)
    // and computes the bounds over its points; an empty perimeter has bounds
    // that contain nothing. Null only drops the one held.
    void SetPerimeter(TPolyline* perimeter);
    // Whether (x, y) lies inside: the bounding rectangle (bounds included)
    // first, then an odd number of crossed edges between consecutive stored
    // points (a vertex level with the point counts once; horizontal edges
    // never). False without perimeter or points. No allocation.
    bool PointInsidePerimeter(float x, float y) const;
    // Builds the wall (height 1.5) in the scene group "Barriers" from
    // "graphics/Vrel_masterPath_Red.grp"; hidden until SetVisible(true).
    // Nothing for an empty scene or without perimeter; a perimeter beyond
    // kMaxWallPoints gets the object without a wall (reported).
    void GenerateVisuals(gfxScene scene, gfxManager manager);
    // Enables or disables the wall and its subtree.
    void SetVisible(bool visible) { mObject.SetEnabled(visible, true); }

    gfxScnObj mObject;
    TPolyline* mPerimeter = nullptr;
    float mMinX = 0.0f;
    float mMinY = 0.0f;
    float mWidth = -1.0f;
    float mDepth = -1.0f;
};

} // namespace qor
