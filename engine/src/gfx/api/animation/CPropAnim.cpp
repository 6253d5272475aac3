/*
 * Drives properties of the frames attached to root nodes, as opposed to the transforms of the
 * nodes. GenerateAnimTable makes one group for each animable root node that has property data in
 * the current animation, and the frame itself adds the entries. Update advances the queue,
 * rebuilds the table if the bindings changed, lets the queue write it and hands the groups to
 * their frames.
 */
#include "gfx/api/animation/CPropAnim.h"

#include "anm/api/CTimeController.h"
#include "anm/api/anmHeadChunk.h"
#include "anm/util/anmTableHeaders.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

CPropAnim::~CPropAnim() { CPropAnim::Done(); }

void CPropAnim::Done()
{
    mGroups.clear();
    CScnAnim::Done();
}

// Keeps the caller's kind of transition but sets start weight and fade to 0, whatever was asked
// for.
int CPropAnim::AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition)
{
    anmTransitionInfo cut;
    cut.mTransition = transition.mTransition;
    cut.mStartWeight = 0.0f;
    cut.mFade = 0.0f;
    return CScnAnim::AddTransition(ref, source, cut);
}

void CPropAnim::InitializeAnimTable()
{
    if (!mTable.MakeImp()) return;
    if (mTable.GetSize()) mTable.Remove(0, mTable.GetSize());
    mGroups.clear();
    ++mTable.GetImp()->mValueCounter;
}

void CPropAnim::GenerateAnimTable()
{
    InitializeAnimTable();
    anm::CAnimState* state = mQueue ? mQueue->GetState() : nullptr;
    // Returning here leaves mRebind and mPropCount as they were, so a pending rebuild is tried
    // again on a later update.
    if (!mRoot || mTable.IsEmpty() || !state) return;
    const anmHeadChunk& head = state->mHead;
    CHierarchyNode* end = mRoot->End();
    for (CHierarchyNode* n = mRoot; n && n != end; n = CHierarchyNode::Next(n)) {
        if (!n->IsRoot() || !n->GetAnimable() || !n->GetFrame()) continue;
        const anmHeadChunk chunk = head.FindChunk(n->GetName());
        if (chunk.IsEmpty() || !chunk.HasPropOffsets()) continue;
        const anmPropHeader header{0, n->GetName()};
        const std::uint32_t at = mTable.AddDef(CPropDef(n->GetName(), PropTypeOf<anmPropHeader>()), &header);
        if (at == CPropTable::INVALID_PROPERTY) break;
        CPropRange range(mTable, at + 1);
        n->GetFrame()->AddAnimProps(range);
        const std::uint32_t count = mTable.GetSize() - at - 1;
        if (count == 0 || !mGroups.push_back(TGroup{n, at + 1, count})) {
            // Serves both a frame that added nothing and a group that could not be stored: header
            // and values go, and table and mGroups stay in step.
            mTable.Remove(at, mTable.GetSize());
            continue;
        }
        if (anmPropHeader* h = mTable.GetValueAs<anmPropHeader>(at)) h->mCount = count;
    }
    mPropCount = static_cast<std::int32_t>(mRoot->GetPropertyCounter());
    mRebind = false;
    mQueue->SetOutput(CPropTable());
    mQueue->SetOutput(mTable);
}

void CPropAnim::OnAnimUpdate()
{
    // A hidden node keeps its group and its values in the table; its frame is just not told about
    // them.
    for (const TGroup& g : mGroups) {
        if (IsHidden(g.mNode) || !g.mNode->GetFrame()) continue;
        CPropRange range(mTable, g.mFirst, g.mCount);
        g.mNode->GetFrame()->OnAnimUpdate(range);
    }
}

void CPropAnim::Update(int ms)
{
    if (!mRoot || IsHidden(mRoot) || IsQueueEmpty()) return;
    mQueue->UpdateTime(ms);
    const bool changed = mRebind || mPropCount != static_cast<std::int32_t>(mRoot->GetPropertyCounter());
    // Without an active animation the rebuild is put off. The condition stays true until
    // GenerateAnimTable has recorded the new property counter.
    if (changed && mQueue->GetActive()) GenerateAnimTable();
    mQueue->UpdateOutput();
    OnAnimUpdate();
}

void CPropAnim::NotifyAnimable(CHierarchyNode* node)
{
    if (!node || !node->IsRoot() || mTable.GetSize() == 0) return;
    for (std::uint32_t g = 0; g < mGroups.size(); ++g) {
        if (mGroups[g].mNode != node) continue;
        // The group's header sits right before its properties; the groups
        // after it move up by as many entries.
        const std::uint32_t removed = mGroups[g].mCount + 1;
        // Remove takes a half-open range. With groups at mFirst 1, mCount 2 and mFirst 4, mCount
        // 3, removing the first drops entries 0 to 2, and the second group's mFirst goes from 4 to
        // 1.
        mTable.Remove(mGroups[g].mFirst - 1, mGroups[g].mFirst + mGroups[g].mCount);
        mGroups.erase(mGroups.begin() + g);
        for (std::uint32_t k = g; k < mGroups.size(); ++k) mGroups[k].mFirst -= removed;
        ++mTable.GetImp()->mValueCounter;
        return;
    }
}

} // namespace qor::gfx
