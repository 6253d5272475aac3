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
    mGroupNodes.clear();
    CScnAnim::Done();
}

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
    if (!mTable.MakeImp())
        return;
    if (mTable.GetSize())
        mTable.Remove(0, mTable.GetSize());
    mGroupNodes.clear();
    ++mTable.GetImp()->mValueCounter;
}

void CPropAnim::GenerateAnimTable()
{
    InitializeAnimTable();
    anm::CAnimState* state = mQueue ? mQueue->GetState() : nullptr;
    if (!mRoot || mTable.IsEmpty() || !state)
        return;
    const anmHeadChunk& head = state->mHead;
    CHierarchyNode* end = mRoot->End();
    for (CHierarchyNode* n = mRoot; n && n != end; n = CHierarchyNode::Next(n)) {
        if (!n->IsRoot() || !n->GetAnimable() || !n->GetFrame())
            continue;
        const anmHeadChunk chunk = head.FindChunk(n->GetName());
        if (chunk.IsEmpty() || !chunk.HasPropOffsets())
            continue;
        const anmPropHeader header{0, n->GetName()};
        const std::uint32_t at = mTable.AddDef(CPropDef(n->GetName(), PropTypeOf<anmPropHeader>()), &header);
        if (at == CPropTable::INVALID_PROPERTY)
            break;
        CPropRange range(mTable, at + 1);
        n->GetFrame()->AddAnimProps(range);
        const std::uint32_t count = mTable.GetSize() - at - 1;
        if (count == 0 || !mGroupNodes.push_back(n)) {
            mTable.Remove(at, mTable.GetSize());
            continue;
        }
        if (anmPropHeader* h = mTable.GetValueAs<anmPropHeader>(at))
            h->mCount = count;
    }
    mPropCount = static_cast<std::int32_t>(mRoot->GetPropertyCounter());
    mRebind = false;
    mQueue->SetOutput(CPropTable());
    mQueue->SetOutput(mTable);
}

void CPropAnim::OnAnimUpdate()
{
    const std::uint32_t size = mTable.GetSize();
    std::uint32_t g = 0;
    for (std::uint32_t at = 0; at < size && g < mGroupNodes.size(); ++g) {
        const anmPropHeader* h = static_cast<const CPropTable&>(mTable).GetValueAs<anmPropHeader>(at);
        if (!h)
            break;
        const std::uint32_t first = at + 1;
        const std::uint32_t count = h->mCount;
        at = first + count;
        CHierarchyNode* node = mGroupNodes[g];
        if (at > size || IsHidden(node) || !node->GetFrame())
            continue;
        CPropRange range(mTable, first, count);
        node->GetFrame()->OnAnimUpdate(range);
    }
}

void CPropAnim::Update(int ms)
{
    if (!mRoot || IsHidden(mRoot) || IsQueueEmpty())
        return;
    mQueue->UpdateTime(ms);
    const bool changed = mRebind || mPropCount != static_cast<std::int32_t>(mRoot->GetPropertyCounter());
    if (changed && mQueue->GetActive())
        GenerateAnimTable();
    mQueue->UpdateOutput();
    OnAnimUpdate();
}

void CPropAnim::NotifyAnimable(CHierarchyNode* node)
{
    if (!node || !node->IsRoot() || mTable.GetSize() == 0)
        return;
    const std::uint32_t size = mTable.GetSize();
    std::uint32_t g = 0;
    for (std::uint32_t at = 0; at < size && g < mGroupNodes.size(); ++g) {
        const anmPropHeader* h = static_cast<const CPropTable&>(mTable).GetValueAs<anmPropHeader>(at);
        if (!h)
            break;
        const std::uint32_t end = at + 1 + h->mCount;
        if (mGroupNodes[g] == node) {
            mTable.Remove(at, end);
            mGroupNodes.erase(mGroupNodes.begin() + g);
            ++mTable.GetImp()->mValueCounter;
            return;
        }
        at = end;
    }
}

} // namespace qor::gfx
