#pragma once
// The geometry batcher. The render target owns one and, while a pass block is
// open, queues its draws here (Add); when the block ends it has the batcher
// draw them (Commit).
//
// Commit sorts the queue by order key, batch id, variation, geometry buffer
// and transform key, binds the state once per run of equal batch id, skin key and
// geometry buffer, and draws each stretch of equal transforms of a run with
// as few draws as it can: geometries sharing a buffer differ only in their
// index runs, so the runs of a stretch are merged where they touch and the
// rest are concatenated into the batcher's own index buffer and drawn with
// one draw.
//
// Variations, buffers and transform keys rank by the first record that
// names them, never by their addresses, and records with order key 0 group
// by batch id in the order their ids first came: the same draws queued in
// the same order come out in the same order wherever their objects live.
//
// Order keys: records with order key 0 may be drawn in any order; a stretch
// with any other key keeps the sorted order of its records, and records
// with equal keys keep the order they were added in.
//
// Placed draws: within a run of ordered records (order key not 0) whose
// program uses its object matrix only to place positions (ObjectPlacement.h),
// neighbouring triangle-list records of small index runs (at most
// kMaxPlacedVertices vertices spanned each) sharing the camera matrices are
// drawn as one: each record's vertices, positions placed by its object
// matrix, are copied in the sorted order into the batcher's placed buffer
// (the source buffer's format) and drawn with the identity object matrix.
// The order of the triangles, hence of blending, stays the sorted one.
//
// The statistic "BatchMaxSize" of "gal_Hints" is the largest merged run that
// is copied when the order is free; larger runs are drawn in place.
//
// Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/GeometryBuffer.h"
#include "gal/RenderPrimitive.h"

namespace qor::gal {

class CRenderTargetBase;

// Identity of the shader state of a queued draw: draws with equal ids can
// share one bind. Compared word by word.
struct TBatchID {
    std::uint32_t mWord[2] = {0, 0};
    friend bool operator==(const TBatchID& a, const TBatchID& b)
    {
        return a.mWord[0] == b.mWord[0] && a.mWord[1] == b.mWord[1];
    }
};

class CGeometryBatcher {
public:
    // One queued draw. The primitive's mID is its transform key, its
    // mLayoutKey its skin key. mSequence is the record's place in the queue:
    // records whose keys are all equal keep the order they were added in.
    // The ranks are working values of Commit's sort: the place of the first
    // queued record with the same batch id, variation, geometry buffer and
    // transform key (not kept in the records when the draws sort as keys).
    struct TBatchRS {
        std::uint32_t mOrder;
        TBatchID mBatchID;
        CRenderPrimitive mPrimitive;
        std::uint32_t mSequence;
        std::uint32_t mStateRank = 0;
        std::uint32_t mVariationRank = 0;
        std::uint32_t mBufferRank = 0;
        std::uint32_t mTransformRank = 0;
    };

    // One index run to copy into the batch buffer, in buffer index numbers.
    struct TSubSet {
        std::uint32_t mFirstIndex;
        std::uint32_t mEndIndex;
        std::uint32_t mIndexCount;
    };

    using TIndexRun = dtl::pair<std::uint32_t, std::uint32_t>; // first index, end index

    // A record's place in the drawing order as four words compared in turn
    // (gal/BatchQueueOrder.h).
    struct TQueueKey {
        std::uint64_t mWord[4];
    };

    // Templates: what the draws of one batch share, the record of its first
    // draw. A queued draw keeps only what differs from it (its object
    // matrix, name, order key and transform key), so a long queue of draws
    // of one shader state is a stream of small records; the full records
    // are made when the queue is drawn.
    static constexpr std::uint32_t kNoTemplate = ~0u;

    // The queue as the records it stands for, in the order they were added:
    // the record at i is its template's with the draw's own order key,
    // object matrix, name and transform key, mSequence i and every rank 0
    // (the ranks are Commit's). A view
    // of the batcher: it sees what is added after it was taken.
    class TQueueView {
    public:
        explicit TQueueView(const CGeometryBatcher* batcher) : mBatcher(batcher) {}
        std::uint32_t size() const { return mBatcher->mDraws.size(); }
        bool empty() const { return size() == 0; }
        // i below size().
        TBatchRS operator[](std::uint32_t i) const { return mBatcher->_Record(i); }

    private:
        const CGeometryBatcher* mBatcher;
    };

    // Empty queue; makes the batch buffer (vertex format 0, Dynamic, vertex
    // alignment 32) with the target's render API and takes its range 0 with
    // no vertices and no indices. Without memory for the buffer the batcher
    // still works, drawing every run from the geometries' own indices.
    explicit CGeometryBatcher(CRenderTargetBase* target);
    // Frees the lists and releases the batch buffer.
    ~CGeometryBatcher();
    CGeometryBatcher(const CGeometryBatcher&) = delete;
    CGeometryBatcher& operator=(const CGeometryBatcher&) = delete;

    // Appends a copy of the draw to the queue; the primitive's matrices,
    // parameters and geometry must stay alive until Commit. A record that
    // cannot be stored (no memory) is dropped.
    void Add(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order);
    // Adds a template for the draws that follow (kNoTemplate, nothing added,
    // without memory). Templates last until the queue is drawn; every Commit
    // moves the generation on, so a kept index is known to be stale.
    [[nodiscard]] std::uint32_t AddTemplate(const TBatchID& id, const CRenderPrimitive& primitive);
    // Appends a draw of template `index` (one AddTemplate gave since the last
    // Commit) with its own object matrix, name and order key; its transform
    // key is the template primitive's with that object matrix. A draw that
    // cannot be stored (no memory) is dropped.
    void AddDraw(std::uint32_t index, const GMat3x4<float>* object, const char* userData, std::uint32_t order);
    std::uint32_t GetGeneration() const { return mGeneration; }
    // Sorts and draws the queue, then empties it (its memory is kept). A run
    // whose bind fails is not drawn; failures are not reported and do not
    // stop the next run.
    void Commit();
    // Commit's first step: puts the queued draws, as full records, into the
    // order they are drawn in (_GetOrdered) and empties the queue. `compact`
    // ranks and sorts the draws as small keys and makes each record once, in
    // its sorted place; otherwise (also when memory for that is short) the
    // records are made in queue order and then sorted. Both give one order.
    void _OrderQueue(bool compact);
    // The records _OrderQueue put in order (until the next Commit).
    const dtl::svector<TBatchRS>& _GetOrdered() const { return mQueue; }

    // Draws one stretch [first, end) of records that share batch id, skin
    // key, geometry buffer and transform key, with the state bound for the
    // first. Records without a geometry, range or subset, or whose index run
    // lies outside their buffer's index store, are not drawn. True when every
    // record was drawable and every draw succeeded.
    [[nodiscard]] bool _DrawBatch(const TBatchRS* first, const TBatchRS* end);

    // Whether ordered draws may be drawn placed (on by default); off, every
    // stretch draws on its own, the plain path placed draws must match.
    void SetPlacing(bool on) { mPlacing = on; }
    bool IsPlacing() const { return mPlacing; }
    static constexpr std::uint32_t kMaxPlacedVertices = 256;

    std::uint32_t GetQueued() const { return mDraws.size(); }
    // The draws queued so far, in the order they were added.
    TQueueView GetQueue() const { return TQueueView(this); }
    CRenderTargetBase* GetRenderTarget() const { return mRenderTarget; }
    // The private index-only buffer copied runs are drawn from (may be null).
    const CGeometryBuffer* GetBatchBuffer() const { return mBatchBuffer.get(); }

private:
    // Draws the copy runs one draw each from the geometry's own indices.
    [[nodiscard]] bool _DrawRunsInPlace(const CRenderPrimitive& primitive, bool& failed);
    // Concatenates the copy runs (mTotal indices) of `source` into the batch
    // buffer. False, with nothing of either buffer left locked, when a lock
    // or the resize is refused.
    [[nodiscard]] bool _CopyRuns(const CGeometryBuffer* source);
    // Draws records from `first` on (at most to `end`, all of one bound run)
    // placed, as one draw, while they qualify; returns the first record not
    // drawn, `first` itself when fewer than two qualify or the copy is
    // refused (nothing drawn then).
    const TBatchRS* _DrawPlaced(const TBatchRS* first, const TBatchRS* end);
    // Fills the placed buffer from the mPlacedSpans of records [first, first +
    // count) of `source`; false, nothing of either buffer left locked, when a
    // lock or the resize is refused.
    [[nodiscard]] bool _FillPlaced(const TBatchRS* first, std::uint32_t count, const CGeometryBuffer* source,
                                   std::uint32_t vertices, std::uint32_t indices);
    // Sets the ranks of every record of mQueue.
    void _RankQueue();
    // Gives mRankSlots room to rank n items; false without memory.
    [[nodiscard]] bool _SizeRankSlots(std::uint32_t n);
    // The full record of queued draw i.
    TBatchRS _Record(std::uint32_t i) const;

    // One queued draw: what differs from its template.
    struct TDraw {
        const GMat3x4<float>* mObject;
        const char* mUserData;
        std::uint32_t mTemplate;
        std::uint32_t mOrder;
        std::uint32_t mID;
    };

    CRenderTargetBase* mRenderTarget;
    dtl::svector<TBatchRS> mTemplates;
    dtl::svector<std::uint32_t> mTemplateKeys; // each template's TransformKeyPrefix
    dtl::svector<TDraw> mDraws;
    dtl::svector<TBatchRS> mQueue; // the full records while Commit sorts and draws them
    std::uint32_t mGeneration = 0;
    dtl::CRefPtr<CGeometryBuffer> mBatchBuffer;
    dtl::vector<TIndexRun> mIndexRuns;
    dtl::svector<TSubSet> mCopyRuns;
    dtl::svector<std::uint32_t> mRankSlots; // first queue place per key hash while ranking; ~0u between
    dtl::svector<TQueueKey> mSortKeys;      // the queue's keys while sorting
    // A stretch of queued draws of one template while the draws are ranked:
    // its first place and the ranks every draw of it shares.
    struct TTemplateRun {
        std::uint32_t mStart;
        std::uint32_t mStateRank;
        std::uint32_t mVariationRank;
        std::uint32_t mBufferRank;
    };
    dtl::svector<TTemplateRun> mTemplateRuns;
    std::uint64_t mTotal = 0; // indices in mCopyRuns
    // Placed draws: the buffer (remade when the source's format or stride
    // differs), each record's lowest vertex and vertex count, and the
    // bindings the placed draw replaces for its duration.
    dtl::CRefPtr<CGeometryBuffer> mPlacedBuffer;
    dtl::svector<TIndexRun> mPlacedSpans;
    dtl::svector<dtl::pair<std::uint32_t, const CGeometryBuffer*>> mSavedBindings;
    bool mPlacing = true;
};

} // namespace qor::gal
