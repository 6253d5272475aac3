// Geometry batcher: sorting the queue into runs that share a bind, merging
// and copying index runs, the copy limit, and never drawing indices that
// were not copied for the draw. The program records each draw and, when the
// batch buffer is bound on the index slot, the indices it would draw. GL
// calls are recorded, none sent.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "dtl/heapsort.h"
#include "gal/BatchQueueOrder.h"
#include "gal/Geometry.h"
#include "gal/GeometryBatcher.h"
#include "gal/OpenGL_ES/RenderTarget.h"
#include "gal/Variation.h"
#include "gal/base/ProgramBase.h"
#include "gal/base/StateManagerBase.h"
#include "rendertarget_fixture.h"
#include "vyn/ptable/CPropType.h"
#include "vyn/ptable/ptable.h"
#include "vyn/stats.h"

namespace {

using qor::GMat3x4;
using qor::GMat4x4;
using qor::gal::CGeometry;
using qor::gal::CGeometryBatcher;
using qor::gal::CGeometryBuffer;
using qor::gal::CRenderPrimitive;
using qor::gal::CVariation;
using qor::gal::TBatchID;
using qor::gal::TPixelMode;
using qor::gal::GLES::CRenderTarget;
namespace Buffer = qor::gal::Buffer;
using Indices = std::vector<unsigned>;

struct TDraw {
    int mFirst;
    int mEnd;
    bool mFromBatch;                         // the batch buffer was bound on the index slot
    const CGeometryBuffer* mVertexBuffer;    // the buffer bound for positions
    Indices mIndices;                        // read from the batch buffer when it was bound
    const GMat3x4<float>* mObject = nullptr; // the object matrix drawn with
};

// A program on positions that records what each draw would draw.
class CBatchProgram : public qor::gal::CProgramBase {
public:
    CBatchProgram()
    {
        mStreams = 0x3;
        AddRef(); // lives on the stack
    }
    void AddCache(qor::dtl::typed_buffer&) const override {}
    void UpdateCache(const qor::ptable&, const qor::dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const qor::ptable&, const qor::dtl::typed_buffer::const_iterator&,
                      qor::gal::CStateManagerBase*) const override
    {
        ++mBinds;
        return true;
    }
    bool Draw(int first, int last, const GMat3x4<float>* object, const GMat3x4<float>*, const GMat4x4<float>*,
              qor::dtl::TStrideConstIterator<GMat3x4<float>>, qor::dtl::TStrideConstIterator<unsigned char>,
              const qor::dtl::typed_buffer::const_iterator&, qor::gal::CRenderTargetBase* target) const override
    {
        TDraw draw{first, last, false, nullptr, {}, object};
        const CGeometryBuffer* indexBuffer = nullptr;
        for (const auto& bound : target->GetStateManager()->mBoundBuffers) {
            if (bound.first & 0x1) indexBuffer = bound.second;
            if (bound.first & 0x2) draw.mVertexBuffer = bound.second;
        }
        draw.mFromBatch = indexBuffer && indexBuffer == mBatchBuffer;
        if (draw.mFromBatch) {
            // An index past the store would be a read out of bounds.
            for (unsigned i = 3u * first; i < 3u * last; ++i)
                draw.mIndices.push_back(i < indexBuffer->GetIndexCount() ? indexBuffer->GetIndexData()[i] : 0xDEADu);
        }
        mDraws.push_back(draw);
        return mAnswer;
    }

    const CGeometryBuffer* mBatchBuffer = nullptr;
    bool mAnswer = true;
    mutable int mBinds = 0;
    mutable std::vector<TDraw> mDraws;
};

// A geometry in a shared buffer: one range, subsets given in numbers of the
// range. The test holds it; no reference may delete it.
struct TMesh : CGeometry {
    TMesh() : CGeometry(g2test::Name("Mesh"), nullptr) { AddRef(); }
};

void SetBatchMaxSize(int value)
{
    const unsigned id =
        qor::vyn::Stats_FindOrCreate<int>(qor::vyn::TStatName("gal_Hints"), qor::vyn::TStatName("BatchMaxSize"));
    ASSERT_NE(id, qor::vyn::kStatInvalid);
    qor::vyn::Stats_Set<int>(id, value);
}

Indices Iota(unsigned first, unsigned end, unsigned offset = 0)
{
    Indices out;
    for (unsigned i = first; i < end; ++i) out.push_back(i + offset);
    return out;
}

Indices Concat(std::initializer_list<Indices> parts)
{
    Indices out;
    for (const Indices& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class BatcherTest : public g2test::RecordedGLTest {
protected:
    // Buffer A holds mesh M (range at index 0, 1500 indices) and mesh N
    // (range at index 1500); buffer B holds mesh P. Index i of A holds i, of
    // B 20000 + i, so copied indices show where they came from.
    void SetUp() override
    {
        g2test::RecordedGLTest::SetUp();
        SetBatchMaxSize(1000);
        mTarget = qor::vyn::mem::New<CRenderTarget>(nullptr);
        ASSERT_NE(nullptr, mTarget);
        mBatcher = mTarget->GetBatcher();
        ASSERT_NE(nullptr, mBatcher);
        mProgram.mBatchBuffer = mBatcher->GetBatchBuffer();

        mBufferA = CGeometryBuffer::Create(nullptr, 0x3, Buffer::Dynamic, 32);
        mBufferB = CGeometryBuffer::Create(nullptr, 0x3, Buffer::Dynamic, 32);
        Place(mM, mParamsM, mBufferA, 1500,
              {{0, 30}, {30, 60}, {60, 90}, {90, 120}, {120, 1320}, {1400, 1430}, {1430, 1430}, {1430, 1500}});
        Place(mN, mParamsN, mBufferA, 60, {{0, 30}, {30, 60}});
        Place(mP, mParamsP, mBufferB, 60, {{0, 30}, {30, 60}});
        Fill(*mBufferA, 0);
        Fill(*mBufferB, 20000);
    }
    void TearDown() override
    {
        mParamsM.clear();
        mParamsN.clear();
        mParamsP.clear();
        qor::vyn::mem::Delete(mTarget);
        SetBatchMaxSize(1000);
    }

    static void Place(TMesh& mesh, qor::ptable& params, const qor::dtl::CRefPtr<CGeometryBuffer>& buffer,
                      unsigned indices, std::initializer_list<std::pair<unsigned, unsigned>> subsets)
    {
        mesh.mVertexFormat = 0x3;
        mesh.mBuffer = buffer;
        mesh.mRange = buffer->AddRange(4, indices);
        ASSERT_NE(mesh.mRange, CGeometryBuffer::kNoRange);
        for (const auto& [first, end] : subsets) {
            qor::gal::CSubSet s;
            s.mFirstIndex = first;
            s.mEndIndex = end;
            ASSERT_NE(nullptr, mesh.mSubSets.push_back(s));
        }
        const qor::dtl::CRefPtrConst<CGeometry> ref(&mesh);
        ASSERT_NE(nullptr, params.push_back(qor::CPropDef(g2test::Name("Geometry"),
                                                          qor::PropTypeOf<qor::dtl::CRefPtrConst<CGeometry>>()),
                                            &ref));
    }
    static void Fill(CGeometryBuffer& buffer, unsigned offset)
    {
        for (unsigned i = 0; i < buffer.GetIndexCount(); ++i)
            buffer.mIndexData[i] = static_cast<std::uint16_t>(offset + i);
    }

    CRenderPrimitive Primitive(const qor::ptable& params, unsigned subset, const GMat3x4<float>* object,
                               qor::dtl::TBaseStrideIterator skin = {})
    {
        return CRenderPrimitive(params, qor::dtl::typed_buffer::const_iterator(), mVariation, object, &mWorld2Cam,
                                &mCam2View, skin, subset, nullptr);
    }
    // Queues subsets of mesh M with one order key, batch id and transforms.
    void AddM(std::initializer_list<unsigned> subsets, unsigned order, TBatchID id = {},
              const GMat3x4<float>* object = nullptr)
    {
        for (unsigned s : subsets) mBatcher->Add(Primitive(mParamsM, s, object ? object : &mObject), id, order);
    }
    std::vector<std::pair<int, int>> Ranges() const
    {
        std::vector<std::pair<int, int>> out;
        for (const TDraw& d : mProgram.mDraws) out.emplace_back(d.mFirst, d.mEnd);
        return out;
    }

    CBatchProgram mProgram;
    const CVariation mVariation{TPixelMode(), &mProgram};
    CRenderTarget* mTarget = nullptr;
    CGeometryBatcher* mBatcher = nullptr;
    qor::dtl::CRefPtr<CGeometryBuffer> mBufferA;
    qor::dtl::CRefPtr<CGeometryBuffer> mBufferB;
    TMesh mM, mN, mP;
    qor::ptable mParamsM, mParamsN, mParamsP;
    GMat3x4<float> mObject{};
    GMat3x4<float> mOtherObject{};
    GMat3x4<float> mWorld2Cam{};
    GMat4x4<float> mCam2View{};
    GMat3x4<float> mSkin[2]{};
};

using Draws = std::vector<std::pair<int, int>>;

TEST_F(BatcherTest, BatchBufferIsAnEmptyDynamicIndexStore)
{
    const CGeometryBuffer* batch = mBatcher->GetBatchBuffer();
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(batch->GetVertexFormat(), 0u);
    EXPECT_EQ(batch->GetBufferType(), Buffer::Dynamic);
    EXPECT_EQ(batch->GetRangeCount(), 1u);
    EXPECT_EQ(batch->GetIndexCount(), 0u);
    mBatcher->Commit(); // an empty queue draws and binds nothing
    EXPECT_EQ(mProgram.mBinds, 0);
}

// One record, or records whose runs continue one another with a free order,
// are drawn from the geometry's own indices: nothing is copied.
TEST_F(BatcherTest, SingleAndAdjacentRunsDrawInPlace)
{
    struct TCase {
        const char* mName;
        std::vector<std::pair<const char*, unsigned>> mRecords; // mesh, subset
        Draws mExpected;
    };
    const std::vector<TCase> cases = {
        {"one record", {{"M", 1}}, {{10, 20}}},
        {"one record of a range further in the buffer", {{"N", 1}}, {{510, 520}}},
        {"adjacent subsets", {{"M", 0}, {"M", 1}}, {{0, 20}}},
        {"adjacent subsets added the other way round", {{"M", 1}, {"M", 0}}, {{0, 20}}},
        {"adjacent across geometries of one buffer", {{"N", 1}, {"M", 7}, {"N", 0}}, {{476, 520}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        mProgram.mDraws.clear();
        for (const auto& [mesh, subset] : c.mRecords)
            mBatcher->Add(Primitive(mesh[0] == 'M' ? mParamsM : mParamsN, subset, &mObject), TBatchID{}, 0);
        mBatcher->Commit();
        EXPECT_EQ(mBatcher->GetQueued(), 0u);
        EXPECT_EQ(Ranges(), c.mExpected);
        for (const TDraw& d : mProgram.mDraws) EXPECT_FALSE(d.mFromBatch);
        EXPECT_EQ(mBatcher->GetBatchBuffer()->GetIndexCount(), 0u);
    }
}

// Runs that do not touch are copied into the batch buffer and drawn with one
// draw; a free order sorts and merges them first, any other order key keeps
// them in the order they were added.
TEST_F(BatcherTest, SeparateRunsAreCopiedAndDrawnOnce)
{
    struct TCase {
        unsigned mOrder;
        Indices mExpected;
    };
    const TCase cases[] = {
        {0, Concat({Iota(0, 60), Iota(90, 120)})},
        {5, Concat({Iota(0, 30), Iota(90, 120), Iota(30, 60)})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mOrder);
        mProgram.mDraws.clear();
        mProgram.mBinds = 0;
        AddM({0, 3, 1}, c.mOrder);
        mBatcher->Commit();
        EXPECT_EQ(mProgram.mBinds, 1);
        ASSERT_EQ(mProgram.mDraws.size(), 1u);
        const TDraw& d = mProgram.mDraws[0];
        EXPECT_EQ(std::make_pair(d.mFirst, d.mEnd), std::make_pair(0, 30));
        EXPECT_TRUE(d.mFromBatch);
        EXPECT_EQ(d.mVertexBuffer, mBufferA.get()); // the geometry's streams stay
        EXPECT_EQ(d.mIndices, c.mExpected);
        EXPECT_EQ(mBatcher->GetBatchBuffer()->GetIndexCount(), 90u);
        // The batch buffer is unbound after the draw, and nothing stays locked.
        for (const auto& bound : mTarget->GetStateManager()->mBoundBuffers)
            EXPECT_NE(bound.second, mBatcher->GetBatchBuffer());
        EXPECT_EQ(mBufferA->GetIndexLock(), Buffer::kUnlocked);
        EXPECT_EQ(mBatcher->GetBatchBuffer()->GetIndexLock(), Buffer::kUnlocked);
    }

    // The batch buffer shrinks to the next copy's total.
    mProgram.mDraws.clear();
    AddM({0, 2}, 0);
    mBatcher->Commit();
    EXPECT_EQ(mBatcher->GetBatchBuffer()->GetIndexCount(), 60u);
    ASSERT_EQ(mProgram.mDraws.size(), 1u);
    EXPECT_EQ(mProgram.mDraws[0].mIndices, Concat({Iota(0, 30), Iota(60, 90)}));
}

// With a free order a merged run longer than "BatchMaxSize" is drawn in place
// at once; the shorter runs of the stretch are copied and drawn together.
TEST_F(BatcherTest, RunsOverTheLimitDrawInPlace)
{
    AddM({5, 4, 0}, 0); // [1400,1430), [120,1320), [0,30)
    mBatcher->Commit();
    ASSERT_EQ(mProgram.mDraws.size(), 2u);
    EXPECT_EQ(std::make_pair(mProgram.mDraws[0].mFirst, mProgram.mDraws[0].mEnd), std::make_pair(40, 440));
    EXPECT_FALSE(mProgram.mDraws[0].mFromBatch);
    EXPECT_EQ(std::make_pair(mProgram.mDraws[1].mFirst, mProgram.mDraws[1].mEnd), std::make_pair(0, 20));
    EXPECT_EQ(mProgram.mDraws[1].mIndices, Concat({Iota(0, 30), Iota(1400, 1430)}));

    // The limit is read on every commit.
    mProgram.mDraws.clear();
    SetBatchMaxSize(1200);
    AddM({5, 4, 0}, 0);
    mBatcher->Commit();
    ASSERT_EQ(mProgram.mDraws.size(), 1u);
    EXPECT_EQ(mProgram.mDraws[0].mIndices, Concat({Iota(0, 30), Iota(120, 1320), Iota(1400, 1430)}));

    // An order that is not free copies whatever the length.
    mProgram.mDraws.clear();
    SetBatchMaxSize(1000);
    AddM({5, 4, 0}, 3);
    mBatcher->Commit();
    ASSERT_EQ(mProgram.mDraws.size(), 1u);
    EXPECT_EQ(mProgram.mDraws[0].mIndices, Concat({Iota(1400, 1430), Iota(120, 1320), Iota(0, 30)}));
}

// A bind per run of equal batch id, skin key and buffer; a draw per stretch
// of equal transforms within it.
TEST_F(BatcherTest, RunsAndStretches)
{
    struct TCase {
        const char* mName;
        TBatchID mSecondID;
        const GMat3x4<float>* mSecondObject;
        unsigned mSecondSkin;
        int mBinds;
        Draws mDraws;
        const CVariation* mSecondVariation = nullptr;
    };
    GMat3x4<float>* const same = &mObject;
    // Same program and pixel mode, so the same batch id: a variation that
    // would pick another skinning program still needs a bind of its own.
    const CVariation twin{TPixelMode(), &mProgram};
    const TCase cases[] = {
        {"all equal", {}, same, 0, 1, {{0, 20}}},
        {"other batch id", {{1, 0}}, same, 0, 2, {{0, 10}, {10, 20}}},
        {"other second word", {{0, 7}}, same, 0, 2, {{0, 10}, {10, 20}}},
        {"other transforms", {}, &mOtherObject, 0, 1, {{0, 10}, {10, 20}}},
        {"other skin size", {}, same, 2, 2, {{0, 10}, {10, 20}}},
        {"other variation, same batch id", {}, same, 0, 2, {{0, 10}, {10, 20}}, &twin},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        mProgram.mDraws.clear();
        mProgram.mBinds = 0;
        // Both records share the skin start, so only the skin size (the
        // skin key) differs in the last case.
        mBatcher->Add(Primitive(mParamsM, 0, &mObject, qor::dtl::TStrideConstIterator<GMat3x4<float>>(mSkin, 1)),
                      TBatchID{}, 0);
        mBatcher->Add(CRenderPrimitive(mParamsM, qor::dtl::typed_buffer::const_iterator(),
                                       c.mSecondVariation ? *c.mSecondVariation : mVariation, c.mSecondObject,
                                       &mWorld2Cam, &mCam2View,
                                       qor::dtl::TStrideConstIterator<GMat3x4<float>>(mSkin, c.mSecondSkin ? 2 : 1), 1,
                                       nullptr),
                      c.mSecondID, 0);
        mBatcher->Commit();
        EXPECT_EQ(mProgram.mBinds, c.mBinds);
        Draws got = Ranges();
        std::sort(got.begin(), got.end()); // the order between runs depends on their keys
        EXPECT_EQ(got, c.mDraws);
    }
}

// Order keys rank before everything: a later key is drawn later even with
// the same state.
TEST_F(BatcherTest, OrderKeysComeFirst)
{
    AddM({0}, 2);
    AddM({3}, 1, TBatchID{{4, 0}});
    AddM({1}, 1);
    mBatcher->Commit();
    EXPECT_EQ(Ranges(), (Draws{{10, 20}, {30, 40}, {0, 10}}));
    EXPECT_EQ(mProgram.mBinds, 3);
}

// Free-order draws of different states are drawn in the order their states
// were first queued, whatever the states' ids, also in a queue that holds
// ordered draws too.
TEST_F(BatcherTest, FreeOrderStatesDrawInTheOrderTheyCame)
{
    AddM({2}, 0, TBatchID{{4, 0}});
    AddM({0}, 0);
    AddM({1}, 3, TBatchID{{2, 0}});
    mBatcher->Commit();
    EXPECT_EQ(Ranges(), (Draws{{20, 30}, {0, 10}, {10, 20}}));
}

// Free-order draws of one state group by transforms, each group where its
// transform first came, over random queues committed one after another with
// one batcher (a commit's ranking leaves nothing behind for the next): few
// and many distinct transforms, runs of one transform, scattered repeats.
TEST_F(BatcherTest, FreeOrderTransformsDrawWhereTheyFirstCameOverRandomQueues)
{
    std::vector<GMat3x4<float>> objects(100);
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const auto distinct = static_cast<std::uint32_t>(1 + random() % (seed % 2 ? 8 : objects.size()));
        const auto n = static_cast<std::uint32_t>(1 + random() % 300);
        mProgram.mDraws.clear();
        std::vector<const GMat3x4<float>*> firstCame;
        const GMat3x4<float>* last = nullptr;
        for (std::uint32_t i = 0; i < n; ++i) {
            const GMat3x4<float>* object = last && random() % 3 == 0 ? last : &objects[random() % distinct];
            if (std::find(firstCame.begin(), firstCame.end(), object) == firstCame.end()) firstCame.push_back(object);
            mBatcher->Add(Primitive(mParamsM, static_cast<unsigned>(random() % 4), object), TBatchID{}, 0);
            last = object;
        }
        mBatcher->Commit();
        std::vector<const GMat3x4<float>*> drawn;
        for (const TDraw& d : mProgram.mDraws)
            if (drawn.empty() || drawn.back() != d.mObject) drawn.push_back(d.mObject);
        ASSERT_EQ(firstCame, drawn) << "seed " << seed << ", " << distinct << " transforms, " << n << " draws";
    }
}

// Sorts a copy of `queue` by SortQueue and another by the heap sort of whole
// records: the same records in the same order, each in queue order after
// the one before.
void ExpectQueueSortMatchesTheRecordSort(const std::vector<CGeometryBatcher::TBatchRS>& queue,
                                         qor::dtl::svector<CGeometryBatcher::TQueueKey>& keys, unsigned seed)
{
    qor::dtl::svector<CGeometryBatcher::TBatchRS> fast, plain;
    for (const CGeometryBatcher::TBatchRS& r : queue) {
        ASSERT_NE(nullptr, fast.push_back(r));
        ASSERT_NE(nullptr, plain.push_back(r));
    }
    const std::uint32_t n = plain.size();
    qor::dtl::__heapsort(plain.data(), n, qor::gal::QueueLess);
    qor::gal::SortQueue(fast, keys);
    ASSERT_EQ(plain.size(), fast.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(plain[i].mSequence, fast[i].mSequence) << "seed " << seed << " place " << i;
        EXPECT_EQ(plain[i].mOrder, fast[i].mOrder);
        EXPECT_EQ(plain[i].mTransformRank, fast[i].mTransformRank);
    }
    for (std::uint32_t i = 1; i < n; ++i)
        ASSERT_FALSE(qor::gal::QueueLess(fast[i], fast[i - 1])) << "seed " << seed << " place " << i;
}

// The queue sort through compact keys against the plain sort of whole
// records by the queue order, over random queues: many ties in every field
// but the queue position, free-order and ordered records mixed, queues
// already in order, and queues whose positions are not their places (sorted
// in place then).
TEST_F(BatcherTest, KeyedQueueSortMatchesTheRecordSortOverRandomQueues)
{
    using TBatchRS = CGeometryBatcher::TBatchRS;
    const CRenderPrimitive primitive = Primitive(mParamsM, 0, &mObject);
    qor::dtl::svector<CGeometryBatcher::TQueueKey> keys;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        const auto n = static_cast<std::uint32_t>(random() % 300);
        const bool inOrder = seed % 10 == 0;
        const bool shuffledPlaces = seed % 10 == 5 && n > 1;
        auto pick = [&random](unsigned values) { return static_cast<std::uint32_t>(random() % values); };
        std::vector<TBatchRS> queue;
        for (std::uint32_t i = 0; i < n; ++i) {
            TBatchRS r{pick(3) == 0 ? 0u : 1 + pick(4), TBatchID{{pick(3), pick(2) * 0x80000000u}}, primitive, i};
            if (inOrder) r.mOrder = i / 4 + 1;
            r.mStateRank = pick(5);
            r.mVariationRank = pick(3);
            r.mBufferRank = pick(2);
            r.mTransformRank = pick(3) * 0xFFFF0000u;
            queue.push_back(r);
        }
        if (shuffledPlaces) std::swap(queue[0].mSequence, queue[n - 1].mSequence);
        ExpectQueueSortMatchesTheRecordSort(queue, keys, seed);
        if (HasFatalFailure()) return;
    }
}

// Long queues sort by passes over the key bytes that differ: queues of up to
// 4,000 records whose fields each vary in one random byte among a few values
// (ties in every field) or not at all, and queues of distinct depth-like
// orders over one state, against the plain sort of whole records.
TEST_F(BatcherTest, LongQueueSortMatchesTheRecordSortOverBytesThatVary)
{
    using TBatchRS = CGeometryBatcher::TBatchRS;
    const CRenderPrimitive primitive = Primitive(mParamsM, 0, &mObject);
    qor::dtl::svector<CGeometryBatcher::TQueueKey> keys;
    for (unsigned seed = 1; seed <= 80; ++seed) {
        std::mt19937 random(seed);
        const auto n = static_cast<std::uint32_t>(64 + random() % 4000);
        const bool depths = seed % 4 == 0;
        // Per field: a base value and the byte that varies (none for 4).
        std::uint32_t base[7], shift[7];
        for (int f = 0; f < 7; ++f) {
            base[f] = static_cast<std::uint32_t>(random());
            shift[f] = static_cast<std::uint32_t>(random() % 5);
        }
        auto field = [&](int f) {
            if (shift[f] == 4) return base[f];
            return base[f] ^ (static_cast<std::uint32_t>((random() % 6) * 0x2B & 0xFF) << (8 * shift[f]));
        };
        std::vector<TBatchRS> queue;
        for (std::uint32_t i = 0; i < n; ++i) {
            TBatchRS r{depths ? static_cast<std::uint32_t>(random()) | 1u : field(0), TBatchID{{field(1), field(2)}},
                       primitive, i};
            if (!depths && random() % 3 == 0) r.mOrder = 0;
            r.mStateRank = field(3);
            r.mVariationRank = depths ? 0 : field(4);
            r.mBufferRank = depths ? 0 : field(5);
            r.mTransformRank = depths ? i : field(6);
            if (depths) r.mBatchID = TBatchID{{7, 9}};
            queue.push_back(r);
        }
        ExpectQueueSortMatchesTheRecordSort(queue, keys, seed);
        if (HasFatalFailure()) return;
    }
}

// Long ordered queues of one state whose transform ranks are first places
// of a stream of transforms: each draw its own (ranks rising with the queue
// position, no pass over them needed), runs of one transform (ranks rising
// with ties), and scattered repeats (ranks falling back); depth-like orders
// with few values (many ties, the transform rank and the position decide)
// or many. Against the plain sort of whole records.
TEST_F(BatcherTest, LongQueueSortMatchesTheRecordSortOverTransformRanksRisingOrNot)
{
    using TBatchRS = CGeometryBatcher::TBatchRS;
    const CRenderPrimitive primitive = Primitive(mParamsM, 0, &mObject);
    qor::dtl::svector<CGeometryBatcher::TQueueKey> keys;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const auto n = static_cast<std::uint32_t>(500 + random() % 3000);
        const unsigned kind = seed % 3; // 0 each its own, 1 runs, 2 scattered repeats
        const std::uint32_t orders = seed % 2 ? 1 + random() % 6 : 0x0FFFFFFFu;
        std::vector<std::uint32_t> transforms; // the transform of each draw
        for (std::uint32_t i = 0; i < n; ++i) {
            if (kind == 0 || i == 0)
                transforms.push_back(i);
            else if (kind == 1)
                transforms.push_back(random() % 4 != 0 ? transforms.back() : i);
            else
                transforms.push_back(static_cast<std::uint32_t>(random() % (n / 3)));
        }
        std::vector<std::uint32_t> firstPlace(n, ~0u); // by transform, all below n
        std::vector<TBatchRS> queue;
        for (std::uint32_t i = 0; i < n; ++i) {
            TBatchRS r{1 + static_cast<std::uint32_t>(random() % orders), TBatchID{{7, 9}}, primitive, i};
            if (firstPlace[transforms[i]] == ~0u) firstPlace[transforms[i]] = i;
            r.mTransformRank = firstPlace[transforms[i]];
            queue.push_back(r);
        }
        ExpectQueueSortMatchesTheRecordSort(queue, keys, seed);
        if (HasFatalFailure()) return;
    }
}

// The queue ordered as small keys, each record made once in its sorted
// place, against the records made in queue order and sorted as records, over
// random queues of templates and draws: ties in every field (order keys,
// batch ids, variations, buffers, transforms) so the queue position decides,
// free-order and ordered draws mixed, queues in order already, and long
// queues (counting passes) as well as short ones (heap sort).
TEST_F(BatcherTest, DrawsSortedAsKeysMatchRecordsSortedInQueueOrderOverRandomQueues)
{
    using TBatchRS = CGeometryBatcher::TBatchRS;
    const CVariation twin{TPixelMode(), &mProgram};
    const CVariation* const variations[] = {&mVariation, &twin};
    const qor::ptable* const params[] = {&mParamsM, &mParamsN, &mParamsP};
    GMat3x4<float> objects[5] = {};
    const char* const names[] = {"a", nullptr};
    struct TStep {
        bool newTemplate;
        TBatchID id;
        std::uint32_t params, variation, subset, object, name, order;
    };
    auto queueAll = [&](const std::vector<TStep>& steps) {
        std::uint32_t index = CGeometryBatcher::kNoTemplate;
        for (const TStep& s : steps) {
            const GMat3x4<float>* object = &objects[s.object];
            if (s.newTemplate || index == CGeometryBatcher::kNoTemplate)
                index = mBatcher->AddTemplate(s.id, CRenderPrimitive(*params[s.params],
                                                                     qor::dtl::typed_buffer::const_iterator(),
                                                                     *variations[s.variation], object, &mWorld2Cam,
                                                                     &mCam2View, {}, s.subset, names[s.name]));
            ASSERT_NE(index, CGeometryBatcher::kNoTemplate);
            mBatcher->AddDraw(index, object, names[s.name], s.order);
        }
    };
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&random](unsigned values) { return static_cast<std::uint32_t>(random() % values); };
        const auto n = static_cast<std::uint32_t>(seed % 7 == 0 ? 500 + pick(3000) : pick(200));
        const bool inOrder = seed % 10 == 0;
        std::vector<TStep> steps;
        for (std::uint32_t i = 0; i < n; ++i) {
            TStep s{pick(4) == 0, TBatchID{{pick(3), pick(2) * 0x80000000u}},
                    pick(3),      pick(2),
                    pick(2),      pick(5),
                    pick(2),      pick(3) == 0 ? 0u : 1 + pick(4)};
            if (inOrder) s.order = i / 8 + 1;
            steps.push_back(s);
        }
        queueAll(steps);
        if (HasFatalFailure()) return;
        mBatcher->_OrderQueue(false);
        const std::vector<TBatchRS> want(mBatcher->_GetOrdered().begin(), mBatcher->_GetOrdered().end());
        ASSERT_EQ(want.size(), n);
        queueAll(steps);
        if (HasFatalFailure()) return;
        mBatcher->_OrderQueue(true);
        const qor::dtl::svector<TBatchRS>& got = mBatcher->_GetOrdered();
        ASSERT_EQ(got.size(), n) << "seed " << seed;
        for (std::uint32_t i = 0; i < n; ++i) {
            const TBatchRS& a = got[i];
            const TBatchRS& b = want[i];
            ASSERT_EQ(a.mSequence, b.mSequence) << "seed " << seed << " place " << i;
            EXPECT_TRUE(a.mOrder == b.mOrder && a.mBatchID == b.mBatchID &&
                        a.mPrimitive.mVariation == b.mPrimitive.mVariation &&
                        a.mPrimitive.mGeometry == b.mPrimitive.mGeometry &&
                        a.mPrimitive.mSubset == b.mPrimitive.mSubset && a.mPrimitive.mObject == b.mPrimitive.mObject &&
                        a.mPrimitive.mUserData == b.mPrimitive.mUserData && a.mPrimitive.mID == b.mPrimitive.mID)
                << "seed " << seed << " place " << i;
        }
        mBatcher->Commit();
        EXPECT_EQ(mBatcher->GetQueued(), 0u);
    }
}

// A run whose variation gives no program is not drawn: the program and
// streams of the run before it are still bound and would draw it wrongly.
TEST_F(BatcherTest, UnboundRunIsNotDrawn)
{
    const CVariation noProgram(TPixelMode(), nullptr);
    AddM({0}, 0);
    mBatcher->Add(CRenderPrimitive(mParamsP, qor::dtl::typed_buffer::const_iterator(), noProgram, &mObject, &mWorld2Cam,
                                   &mCam2View, {}, 0, nullptr),
                  TBatchID{}, 1);
    mBatcher->Commit();
    EXPECT_EQ(Ranges(), (Draws{{0, 10}}));
}

// Records of two buffers are never drawn together: each is bound with its own
// buffer's streams, and the records of one buffer stay together.
TEST_F(BatcherTest, BuffersAreNeverMixed)
{
    mBatcher->Add(Primitive(mParamsM, 0, &mObject), TBatchID{}, 0);
    mBatcher->Add(Primitive(mParamsP, 0, &mObject), TBatchID{}, 0);
    mBatcher->Add(Primitive(mParamsM, 3, &mObject), TBatchID{}, 0);
    mBatcher->Add(Primitive(mParamsP, 1, &mObject), TBatchID{}, 0);
    mBatcher->Commit();
    EXPECT_EQ(mProgram.mBinds, 2);
    ASSERT_EQ(mProgram.mDraws.size(), 2u);
    for (const TDraw& d : mProgram.mDraws) {
        if (d.mVertexBuffer == mBufferA.get()) {
            EXPECT_TRUE(d.mFromBatch);
            EXPECT_EQ(d.mIndices, Concat({Iota(0, 30), Iota(90, 120)}));
        } else {
            EXPECT_EQ(d.mVertexBuffer, mBufferB.get());
            EXPECT_FALSE(d.mFromBatch); // [0,60) of B merged in place
            EXPECT_EQ(std::make_pair(d.mFirst, d.mEnd), std::make_pair(0, 20));
        }
    }
}

// A refused lock never lets a draw read the batch buffer's earlier copy: the
// runs are drawn one by one from the geometry's own indices, in order, and
// only the locks the batcher took are given back.
TEST_F(BatcherTest, RefusedLockDrawsEachRunInPlace)
{
    AddM({0, 3}, 0); // leaves an earlier copy in the batch buffer
    mBatcher->Commit();
    ASSERT_FALSE(mProgram.mDraws.empty());
    ASSERT_TRUE(mProgram.mDraws.back().mFromBatch);

    const CGeometryBuffer* batch = mBatcher->GetBatchBuffer();
    struct TCase {
        const char* mName;
        const CGeometryBuffer* mHeld; // locked by someone else during the commit
    };
    const TCase cases[] = {{"geometry buffer locked", mBufferA.get()}, {"batch buffer locked", batch}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        mProgram.mDraws.clear();
        mProgram.mBinds = 0;
        ASSERT_TRUE(c.mHeld->LockIndices(0, 0));
        AddM({0, 3, 1}, 0);                 // free: merged to [0,60) and [90,120)
        AddM({5, 0}, 9, {}, &mOtherObject); // kept in order: [1400,1430), [0,30)
        mBatcher->Commit();
        EXPECT_EQ(Ranges(), (Draws{{0, 20}, {30, 40}, {466, 476}, {0, 10}}));
        EXPECT_EQ(mProgram.mBinds, 1);
        for (const TDraw& d : mProgram.mDraws) EXPECT_FALSE(d.mFromBatch);
        EXPECT_EQ(c.mHeld->GetIndexLock(), Buffer::kRead); // the holder's lock stays
        c.mHeld->UnlockIndices();
        EXPECT_EQ(mBufferA->GetIndexLock(), Buffer::kUnlocked);
        EXPECT_EQ(batch->GetIndexLock(), Buffer::kUnlocked);
    }
}

// A failed draw makes the stretch fail and stops its further draws; records
// that cannot be drawn are left out and the rest still draw.
TEST_F(BatcherTest, FailuresAndUndrawableRecords)
{
    std::vector<CGeometryBatcher::TBatchRS> records;
    auto record = [&](const qor::ptable& params, unsigned subset, unsigned order) {
        records.push_back({order, TBatchID{}, Primitive(params, subset, &mObject), 0});
    };
    ASSERT_TRUE(Primitive(mParamsM, 0, &mObject).Bind(mTarget->GetStateManager()));

    record(mParamsM, 4, 0); // [120,1320): over the limit, drawn at once
    record(mParamsM, 0, 0);
    record(mParamsM, 5, 0);
    mProgram.mAnswer = false;
    EXPECT_FALSE(mBatcher->_DrawBatch(records.data(), records.data() + records.size()));
    EXPECT_EQ(Ranges(), (Draws{{40, 440}})); // nothing after the failure

    mProgram.mAnswer = true;
    mProgram.mDraws.clear();
    records.clear();
    const qor::ptable empty;
    record(mParamsM, 0, 0);
    record(mParamsM, 99, 0); // no such subset
    record(empty, 0, 0);     // no geometry
    record(mParamsM, 1, 0);
    EXPECT_FALSE(mBatcher->_DrawBatch(records.data(), records.data() + records.size()));
    EXPECT_EQ(Ranges(), (Draws{{0, 20}}));
    EXPECT_FALSE(mBatcher->_DrawBatch(records.data() + 1, records.data() + 2));

    // A subset past its buffer's index store is never read.
    mM.mSubSets[6].mEndIndex = 5000;
    mProgram.mDraws.clear();
    records.clear();
    record(mParamsM, 6, 0);
    record(mParamsM, 3, 0);
    record(mParamsM, 0, 0);
    EXPECT_FALSE(mBatcher->_DrawBatch(records.data(), records.data() + records.size()));
    ASSERT_EQ(mProgram.mDraws.size(), 1u);
    EXPECT_EQ(mProgram.mDraws[0].mIndices, Concat({Iota(0, 30), Iota(90, 120)}));
    EXPECT_TRUE(mBatcher->_DrawBatch(records.data() + 1, records.data() + 3));
}

} // namespace
