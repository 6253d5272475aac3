/*
 * Produces the values of one property for an animation, in a frame buffer that all its channels
 * share. InitFromRes collects codecs into a static and an animated list and adds up their
 * channels. The first AddPlayer allocates the frame, BuildFrame fills it for a position, and the
 * last ReleasePlayer frees it. Animated codecs may also carry a plan, made ahead from the
 * document's data, which is used only while that data is unchanged.
 */
#include "anm/codecs/CAnimProvider.h"

#include <cstring>

#include "anm/CAnimRes.h"
#include "anm/util/anmGID.h"
#include "anm/codecs/CodecFactories.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/IAnimParts.h"
#include "res/CResData.h"
#include "res/CResRef.h"
#include "vyn/mem/memory.h"

namespace qor::anm {

// The three tables are indexed by the result of GetFactoryTypeByName, so their order must follow
// that enumeration. A null entry means the sample type has no codec of that kind, and InitData
// skips the block.
const TCodecFactory CAnimProvider::sDataFactoryHolder[kFactoryCount] = {&RawFloatInterpFactory, &RawFixedInterpFactory,
                                                                        &WaveletInterpFactory};
const TCodecFactory CAnimProvider::sStaticFactoryHolder[kFactoryCount] = {&RawFloatStaticFactory,
                                                                          &RawFixedStaticFactory, nullptr};
const TCodecFactory CAnimProvider::sIdentityFactoryHolder[kFactoryCount] = {&IdentityFloatFactory,
                                                                            &IdentityFixedFactory, nullptr};

namespace {

res::CResLock LockOf(const CAnimProvider::TItem& item)
{
    // The node is looked up by index at each use. A stored node pointer could dangle once the
    // document replaces its arrays.
    return res::CResLock(item.mDocument, item.mDocument ? item.mDocument->GetNode(item.mBlock) : nullptr);
}

} // namespace

CAnimProvider::CAnimProvider() = default;

CAnimProvider::CAnimProvider(const HStr& property, IAnimParts* parts) : mProperty(property), mParts(parts) {}

CAnimProvider::~CAnimProvider()
{
    UnInitialize();
    mAnimated.clear();
    mStatic.clear();
}

std::uint32_t CAnimProvider::GetFactoryTypeByName(const HStr& name)
{
    if (name == gid_RawFloatSample) return eRawFloatSample;
    if (name == gid_RawFixedSample) return eRawFixedSample;
    if (name == gid_WaveletSample) return eWaveletSample;
    return eUnknownSample;
}

void CAnimProvider::InitFromRes(const CAnimRes& anim)
{
    const res::CResLock root(&anim);
    const res::CResLock header = root.DictFind(gid_AnmHeader);
    (void)mAnimated.reserve(3); // a hint: the list grows on demand

    if (header.GetType() == res::eFileId) {
        // The head file stays loaded through the head registry; the
        // reference taken here is dropped at once.
        res::CResLock headRoot;
        {
            const res::CResRef ref = mParts ? mParts->GetHeadFile(anim.GetHeadFileId()) : res::CResRef();
            headRoot = res::CResLock(ref);
        }
        // Statics from the head file enter the list before the animation's own. BuildFrame runs
        // the list in order, so where both write the same element the animation's value stands.
        // For a pose, identity codecs take the place of the head file's values.
        InitData(headRoot.DictFind(gid_AnmStatic), anim.IsPose() ? sIdentityFactoryHolder : sStaticFactoryHolder,
                 mStatic);
    }
    InitData(root.DictFind(gid_AnmData), sDataFactoryHolder, mAnimated);
    InitData(root.DictFind(gid_AnmStatic), sStaticFactoryHolder, mStatic);
}

void CAnimProvider::InitData(const res::CResLock& section, const TCodecFactory* table, TItems& list)
{
    const res::CResLock block = section.DictFind(mProperty);
    if (block.IsEmpty()) return;
    const std::uint32_t type = GetFactoryTypeByName(block.DictFind(gid_Type).AsStrId(HStr()));
    if (type >= kFactoryCount || !table[type]) return;
    AddCodec(list, block, table[type]);
}

void CAnimProvider::AddCodec(TItems& list, const res::CResLock& block, TCodecFactory factory)
{
    if (block.IsEmpty() || !factory) return;
    std::uint32_t count = 0;
    // The factory reports the number of channels through count. The new codec belongs to this
    // function until it is in the list, and is released if it cannot be added.
    IAnimCodec* codec = factory(count, mProperty, block, mParts ? mParts->GetPropRegistry() : nullptr);
    if (!codec) return;
    TItem item;
    item.mCodec = codec;
    item.mBlock = block.GetIndex();
    item.mDocument = block.GetRes();
    // A channel count past 32 bits could not size a buffer.
    if (count > 0xFFFFFFFFu - mChannelCount || !list.push_back(item)) {
        codec->Release();
        return;
    }
    mChannelCount += count;
}

void CAnimProvider::FreeFrame()
{
    vyn::mem::Free(mFrame.mData);
    mFrame = TArray<void>();
    // Plans were made against this frame, so they must not outlive it.
    DropPlans();
}

void CAnimProvider::MakePlans()
{
    DropPlans();
    // If the reserve fails the list stays empty. BuildFrame then reads the blocks directly and
    // tries to plan again on its next call.
    if (!mPlans.reserve(mAnimated.size())) return;
    for (const TItem& item : mAnimated) {
        TItemPlan plan;
        plan.mItem = item;
        // An item without a document still gets an entry, because BuildFrame pairs plans and items
        // by index.
        if (item.mDocument) {
            plan.mBlock = item.mDocument->GetBlock();
            plan.mNodeCount = item.mDocument->GetNodeCount();
            plan.mDataSize = item.mDocument->GetDataSize();
            plan.mPlanned = item.mCodec->PlanChannel(mFrame, LockOf(item), plan.mPlan);
        }
        (void)mPlans.push_back(plan); // reserved above
    }
}

bool CAnimProvider::PlanHolds(const TItem& item, const TItemPlan& plan) const
{
    // The plan points into the document's data: it holds while the item is
    // the one planned and the document keeps the block, nodes and data it
    // had (a reload or a release of its arrays changes one of them).
    const res::CRes* doc = item.mDocument;
    // The order of the tests matters: a plan is made only for an item with a document, so once
    // mPlanned and the document comparison hold, doc can be dereferenced.
    return plan.mPlanned && item.mCodec == plan.mItem.mCodec && item.mBlock == plan.mItem.mBlock &&
           doc == plan.mItem.mDocument && doc->GetBlock() == plan.mBlock && doc->GetNodeCount() == plan.mNodeCount &&
           doc->GetDataSize() == plan.mDataSize;
}

void CAnimProvider::OnBeginPlay()
{
    for (TItem& item : mAnimated) item.mCodec->OnBeginPlay(mChannelCount);
    FreeFrame();

    const CPropRegistry* registry = mParts ? mParts->GetPropRegistry() : nullptr;
    const CPropType* type = registry ? registry->GetTypeOf(mProperty) : nullptr;
    if (type) {
        // Codecs address elements with signed 16-bit offsets: elements past
        // those could never be written, and are not allocated.
        const std::uint32_t elements = mChannelCount < kMaxFrameElements ? mChannelCount : kMaxFrameElements;
        // Multiplied in 64 bits, so that the size cannot wrap before it is checked against the
        // 32-bit limit.
        const std::uint64_t bytes = std::uint64_t(elements) * type->mValueSize;
        if (bytes > 0 && bytes <= 0xFFFFFFFFu) {
            if (void* data = vyn::mem::Alloc(static_cast<std::uint32_t>(bytes), vyn::mem::kDefaultCategory)) {
                // Elements that no channel writes read as zeros, not as the
                // allocator's fill pattern (a NaN for floats).
                std::memset(data, 0, static_cast<std::size_t>(bytes));
                mFrame = TArray<void>(data, elements, type->mValueSize);
            }
        }
    }
    // No sample has a negative position, so -1 makes the comparison in CCodecMgr::SampleChannel
    // fail and forces a build. The new buffer holds zeros, so the statics have to be written again
    // too.
    mLastPosition = -1.0f;
    mStaticsPending = true;
}

void CAnimProvider::OnEndPlay()
{
    for (TItem& item : mAnimated) item.mCodec->OnEndPlay();
    FreeFrame();
    mLastPosition = -1.0f;
}

void CAnimProvider::BuildFrame(float position)
{
    if (!mFrame.mData) return;
    // Statics are written once per allocated frame and stay there, since the animated codecs write
    // into the same buffer without clearing it. They go first, so that an animated channel wins on
    // a shared element.
    if (mStaticsPending) {
        for (const TItem& item : mStatic) item.mCodec->GetFrame(mFrame, LockOf(item), 0.0f);
        mStaticsPending = false;
    }
    if (mPlans.size() != mAnimated.size()) MakePlans();
    const std::uint32_t n = mAnimated.size();
    const bool planned = mPlans.size() == n;
    bool stale = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const TItem& item = mAnimated[i];
        if (planned && PlanHolds(item, mPlans[i])) {
            item.mCodec->GetPlannedFrame(mFrame, mPlans[i].mPlan, position);
        } else {
            // Unplanned, or planned for what is no longer there: this frame
            // reads the block, the next one plans again.
            stale = stale || (planned && mPlans[i].mPlanned);
            item.mCodec->GetFrame(mFrame, LockOf(item), position);
        }
    }
    // Dropped after the loop, because the remaining items still read their plans inside it.
    if (stale) DropPlans();
    mLastPosition = position;
}

void CAnimProvider::UnInitialize()
{
    // Codecs are told that play has ended while they still exist, and are released only after the
    // frame and plans are gone.
    for (TItem& item : mAnimated) item.mCodec->OnEndPlay();
    FreeFrame();
    mLastPosition = -1.0f;
    for (TItem& item : mAnimated) {
        item.mCodec->Release();
        item.mCodec = nullptr;
    }
    mAnimated.clear();
}

void CAnimProvider::AddPlayer()
{
    // Only the step from 0 to 1 sets up the frame; further players share it.
    if (mPlayCount++ == 0) OnBeginPlay();
}

void CAnimProvider::ReleasePlayer()
{
    // A surplus release is ignored, which keeps the count from going negative and the next
    // AddPlayer starting from 0.
    if (mPlayCount <= 0) return;
    if (--mPlayCount == 0) OnEndPlay();
}

} // namespace qor::anm
