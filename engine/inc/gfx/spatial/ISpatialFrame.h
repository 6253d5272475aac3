#pragma once
// What the spatial index needs of a scene frame. The scene graph's frames
// implement it; the index never owns them.

#include "dtl/flags.h"

namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::gfx {

class CSpatialNode;

// Frame flag bits the index reads.
constexpr unsigned kFrameVisible = 0x1;
constexpr unsigned kFrameShadowCaster = 0x2;
constexpr unsigned kFrameShadowReceiver = 0x4;
constexpr unsigned kFrameCullable = 0x8;
constexpr unsigned kFrameEnabled = 0x100;

// Frame type codes; a query's filter array has one entry per code.
enum EFrameType : unsigned {
    eFrameType_Object = 0,
    eFrameType_Camera = 1,
    eFrameType_Group = 2,
    eFrameType_Frame = 3,
    eFrameType_Dummy = 4,
    eFrameType_Light = 5,
    eFrameType_Occluder = 6,
    eFrameType_Reflector = 7,
    eFrameType_Count = 8,
};

class ISpatialFrame {
public:
    // The values a query filters by, read in one call.
    struct TSpatialInfo {
        unsigned mType;       // EFrameType
        unsigned mFlags;      // the frame's flags
        unsigned mGroupFlags; // the flags of the frame's group
    };

    virtual ~ISpatialFrame() = default;

    virtual TSpatialInfo GetSpatialInfo() const = 0;
    // Writes the frame's current world-space fixed volume into the nine
    // ranges of its spatial node (which it has while registered).
    virtual void UpdateSpatial(bool force) = 0;
    // Asks the cache for what UpdateSpatial will read, a few frames before
    // the index refreshes this one: a hint that reads and changes nothing.
    virtual void PrefetchSpatial() const {}
    // Draws the frame's debug shapes: mode bit 0 its bounding boxes, bit 1
    // its bounding sphere, bit 3 its spatial node's volume. Only objects are
    // asked.
    virtual void DrawDebug(vyn::dbg::IGuiDebugObj* debug, dtl::GFlags<int> mode) const = 0;

    virtual CSpatialNode* GetSpatialNode() const = 0;
    virtual void SetSpatialNode(CSpatialNode* node) = 0;
};

} // namespace qor::gfx
