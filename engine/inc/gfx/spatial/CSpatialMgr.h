#pragma once
// A scene's spatial index: one node per registered frame, in a volume tree
// over 18-sided fixed volumes (split along the axes, leaves of up to 64
// falling items, halves wider than 4). Nodes whose bounds changed are queued
// and refreshed lazily by the next frustum or polytope query; a refreshed
// node that moved a little is refitted into its tree node rather than
// re-filed. Queries walk the tree and filter frames by their flags.
//
// Queries are conservative: a frame is dropped only when its x, y, z box lies
// wholly outside one query plane, or when its tree node lies outside the
// query volume; a frame whose flags lack its entry's test flags is accepted
// with its node. Every frame whose box meets the query's bounding fixed
// volume and lies inside no plane's outer side is returned.
// The order of the returned frames follows the tree's shape, which depends
// on the history of moves (refits and re-filings): no caller may depend on it.
//
// Main thread only.

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "gfx/spatial/CSpatialNode.h"
#include "gfx/spatial/ISpatialFrame.h"
#include "gfx/spatial/TFrustum.h"
#include "phy/col/CConvexPolytope.h"
#include "phy/col/VolTree.h"

namespace qor::gfx {

class CSpatialMgr : public phy::col::VolTree {
public:
    // One filter entry per frame type: flags that must all be set, flags
    // that must all be clear, and flags that, when all set, make the frame's
    // own box be tested against the query planes.
    struct TQueryInfo {
        std::uint32_t mRequiredFlags;
        std::uint32_t mExcludedFlags;
        std::uint32_t mTestFlags;
    };

    // Debug-draw switches.
    static constexpr std::uint32_t kDrawNodes = 1;
    static constexpr std::uint32_t kDrawItems = 2;
    static constexpr std::uint32_t kDrawObjVol = 4;
    static constexpr std::uint32_t kDrawObjSphere = 8;

    CSpatialMgr();
    ~CSpatialMgr() override;

    // False when the tree could not be set up; every operation then fails.
    bool IsReady() const { return mReady; }

    // Gives the frame a node (queued, with an empty volume). False, frame
    // untouched, when it already has one or no node could be had.
    [[nodiscard]] bool RegisterFrame(ISpatialFrame* frame);
    // Frees the frame's node and dequeues it; a frame without one is left alone.
    void UnregisterFrame(ISpatialFrame* frame);

    // Refreshes every queued node: asks its frame for its volume and re-files
    // it; then lets re-filed nodes fall to their place. False when a walk had
    // to stop.
    bool Update();

    // Append the frames that pass the filter (info: eFrameType_Count entries)
    // and may meet the query, after what out holds. False when out could not
    // grow, a walk had to stop or info is null. A frame must have the enabled bit set in
    // its own and its group's flags; a type code beyond the table never
    // passes.
    bool Query(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out, const TFrustum& frustum) const;
    // The polytope's planes (all of them, up to 32) cut the result; an
    // unbounded polytope (such as an extrusion) is not bounded by a volume.
    bool Query(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out,
               const phy::col::CConvexPolytope& polytope) const;
    // Every registered frame in the tree's walk order; no refresh runs and
    // info is not read.
    bool Query(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out) const;
    // As above, keeping the frames whose node passes the filter (an empty
    // delegate keeps all).
    bool Query(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out,
               const dtl::delegate<bool(const CSpatialNode&)>& filter) const;

    // Draws what mDebugFlags asks for with the first registered debug object.
    void DrawDebug() const;

    // The query volume of a frustum: the fixed volume of its eight corners,
    // a corner of (nearly) dependent planes counting as the origin.
    static phy::col::FixedVol<float> GetQueryVol(const TFrustum& frustum);

    std::uint32_t GetUpdatedCount() const { return mUpdatedCount; }
    const dtl::vector<CSpatialNode*>& GetDirtyNodes() const { return mDirtyNodes; }

    std::uint32_t mDebugFlags = 0;

private:
    friend class CSpatialNode;
    bool Walk(const TQueryInfo* info, dtl::vector<const ISpatialFrame*>& out, const GVec4<float>* planes,
              std::uint32_t mask, const phy::col::FixedVol<float>& vol) const;

    bool mReady = false;
    std::uint32_t mUpdatedCount = 0;
    dtl::vector<CSpatialNode*> mDirtyNodes;
};

} // namespace qor::gfx
