/*
 * Plays an animation queue onto the nodes of a hierarchy through a property table. A descriptor, a
 * list of node names with weights, selects the nodes; GenerateGroups turns it into groups of one
 * bone header followed by position, rotation and, for some nodes, scale. UpdateTime advances the
 * queue and passes on root motion, UpdateOutput has the queue fill the table, and UpdateHierarchy,
 * which must run after it, copies changed groups to the nodes. A changed descriptor, a rebind
 * request or a new structure count makes the next output rebuild the table.
 */
#include "gfx/api/animation/CHierarchyAnimBase.h"

#include <climits>

#include "anm/CAnimRes.h"
#include "anm/api/CTimeController.h"
#include "anm/util/anmTableHeaders.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/gfxGID/gfxGID.h"
#include "vyn/ptable/CPropRange.h"

namespace qor::gfx {

namespace {

const vyn::HashString<vyn::CHStrMgrNS>& CharacterName()
{
    // Built on first use, so it does not depend on the order in which other files' statics are
    // initialised.
    static const vyn::HashString<vyn::CHStrMgrNS> name("Character");
    return name;
}

// The node's properties as values of their own, starting from the node's
// current transform. Tables hold values rather than pointers at the nodes:
// layers blend into the base table entry by entry, which needs both tables
// to hold the same kinds of entries and the layer's values apart from the
// nodes, and the write-back then sets each node once.
template <class T> bool AddValue(CPropRange& range, const THStr& name, const T& value)
{
    return range.Add(CPropDef(name, PropTypeOf<T>()), &value) != CPropRange::INVALID_PROPERTY;
}

// Nodes below a skeletal root get position and rotation; others, the skeletal root included, also
// get scale. Adding stops at the first failure, so whatever is present is a prefix of that order.
// GenerateGroups relies on this when it takes a count of 2 to mean position and rotation.
void AddDirectProps(CHierarchyNode& node, CPropRange& range)
{
    const CHierarchyNode* root = node.GetRoot();
    if (root && root != &node && root->IsSkeletal()) {
        if (AddValue(range, gid_BonePos, node.GetLocalPos())) (void)AddValue(range, gid_BoneRot, node.GetLocalRot());
        return;
    }
    if (AddValue(range, gid_Positions, node.GetLocalPos()) && AddValue(range, gid_Rotations, node.GetLocalRot()))
        (void)AddValue(range, gid_Scales, node.GetScale());
}

} // namespace

CHierarchyAnimBase::~CHierarchyAnimBase() { CHierarchyAnimBase::Done(); }

// Starts with one recursive entry, the root at weight 1, so the whole hierarchy takes part until
// SetDescriptor replaces it.
bool CHierarchyAnimBase::Init(CHierarchyRoot* root)
{
    if (!CScnAnim::Init(root)) return false;
    (void)mDesc.push_back(CNodeDesc{root->GetName(), 1.0f, true});
    return true;
}

void CHierarchyAnimBase::Done()
{
    mStructure = 0;
    mPose = false;
    // The groups hold bare node pointers and addresses inside the table, so they are dropped
    // before the base class shuts down.
    mGroups.clear();
    CScnAnim::Done();
}

// The flag is taken only while there is no queue yet; an animation added to an existing queue
// leaves mPose as it was. This is why the callers ask before they hand the animation on to
// CScnAnim.
void CHierarchyAnimBase::TakePoseFlag(const res::CResRef& ref)
{
    if (mQueue) return;
    if (const anm::CAnimRes* anim = anm::AnimOf(res::CResLock(ref))) mPose = anim->IsPose();
}

int CHierarchyAnimBase::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source)
{
    TakePoseFlag(ref);
    return CScnAnim::SetAnimation(ref, source);
}

int CHierarchyAnimBase::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                                      const anmTransitionInfo& transition)
{
    TakePoseFlag(ref);
    return CScnAnim::AddTransition(ref, source, transition);
}

// Anything but an array counts as having no entries and gives an empty lock. Among entries of the
// same name the first one wins.
res::CResLock CHierarchyAnimBase::FindDescriptor(const res::CResLock& entries, const HStr& name) const
{
    const std::uint32_t n = entries.GetType() == res::eArray ? entries.GetCount() : 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        res::CResLock entry = entries.ArrayVal(i);
        if (entry.DictFind(HStr("Name")).AsStrId(HStr()) == name) return entry;
    }
    return res::CResLock();
}

// Appends entries in pre-order, the order in which CNodeDescIter walks the nodes. For a node of
// weight 1 with children A and B, where only A is listed with weight 0.5, the result is the node
// itself at 1, A's subtree at 0.5 and B's subtree at 1: an unlisted child inherits its parent's
// weight.
void CHierarchyAnimBase::SetDescriptorRec(const res::CResLock& entry, CHierarchyNode* node)
{
    // An entry without a weight binds nothing.
    const float w = entry.DictFind(HStr("Weight")).AsFloat(0.0f);
    const res::CResLock childs = entry.DictFind(gid_Childs);
    if (childs.IsEmpty()) {
        (void)mDesc.push_back(CNodeDesc{node->GetName(), w, true});
        return;
    }
    (void)mDesc.push_back(CNodeDesc{node->GetName(), w, false});
    for (CHierarchyNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        const res::CResLock sub = FindDescriptor(childs, c->GetName());
        if (!sub.IsEmpty())
            SetDescriptorRec(sub, c);
        else
            (void)mDesc.push_back(CNodeDesc{c->GetName(), w, true});
    }
}

void CHierarchyAnimBase::SetDescriptor(const res::CResRef& ref)
{
    mDesc.clear();
    if (!mRoot) return;
    const res::CResLock entry = FindDescriptor(res::CResLock(ref), mRoot->GetName());
    // A root that is not listed gets weight 0 for its whole subtree, which leaves every node out
    // of the table.
    if (entry.IsEmpty())
        (void)mDesc.push_back(CNodeDesc{mRoot->GetName(), 0.0f, true});
    else
        SetDescriptorRec(entry, mRoot);
    mDescChanged = true;
}

void CHierarchyAnimBase::SetDescriptor(const TDescFunc& func)
{
    mDesc.clear();
    if (!mRoot) return;
    // Declared outside the loop, so a function that does not set the weight for a node repeats the
    // value of the node before it.
    float weight = 0.0f;
    CHierarchyNode* end = mRoot->End();
    for (CHierarchyNode* n = mRoot; n && n != end;) {
        // True means that the weight holds for the whole subtree, and the walk jumps behind it. An
        // empty function covers nothing and yields one entry of weight 0 per node.
        const bool covers = !func.empty() && func(weight, n->GetName());
        (void)mDesc.push_back(CNodeDesc{n->GetName(), weight, covers});
        n = covers ? n->End() : CHierarchyNode::Next(n);
    }
    mDescChanged = true;
}

// Gives InitializeAnimTable the amount to reserve, using the same node test as GenerateGroups. One
// root and ten other nodes that pass it come to 72 + 10 * 56 = 632.
int CHierarchyAnimBase::GetTableSize() const
{
    if (!mRoot || mDesc.size() == 0) return 0;
    const int per = 72;
    int size = 0;
    CNodeDescIter it(mRoot, mRoot->End(), mDesc.begin(), mDesc.end());
    if (it.Valid()) do {
            if (it.Node()->GetAnimable() && it.Entry().mWeight > 0.0f) size += it.Node()->IsRoot() ? per : per - 16;
        } while (it.Next());
    return size;
}

void CHierarchyAnimBase::InitializeAnimTable()
{
    if (!mTable.MakeImp()) return;
    if (mTable.GetSize()) mTable.Remove(0, mTable.GetSize());
    // The groups point into the entries just removed, so they must not outlive them.
    mGroups.clear();
    (void)mTable.GetPTable()->mRaw.reserve(static_cast<std::uint32_t>(GetTableSize()));
}

// Only nodes that belong directly to mRoot can have the name replaced; those under a nested root
// keep that root's name. A node without a root falls back to its own name.
CHierarchyAnimBase::HStr CHierarchyAnimBase::ParentHeadName(const CHierarchyNode* node, bool skeletal) const
{
    const CHierarchyNode* root = node->GetRoot();
    if (!root) return node->GetName();
    if (root == mRoot && skeletal && !(root->GetName() == CharacterName())) return CharacterName();
    return root->GetName();
}

// Lays out one header per node with its values right behind it. A root with three values followed
// by a bone with two gives headers at entries 0 and 4, and groups with mFirst 1 and mCount 3, then
// mFirst 5 and mCount 2. Table and mGroups have to stay in step, because later passes find the
// values through the groups alone.
void CHierarchyAnimBase::GenerateGroups()
{
    InitializeAnimTable();
    // InitializeAnimTable returns quietly if the table could not get an implementation, so that
    // case is caught here.
    if (!mRoot || mTable.IsEmpty()) return;
    const bool skeletal = mRoot->IsSkeletal();
    CNodeDescIter it(mRoot, mRoot->End(), mDesc.begin(), mDesc.end());
    if (it.Valid()) do {
            CHierarchyNode* node = it.Node();
            const float w = it.Entry().mWeight;
            // In a do-while loop, continue jumps to the condition, so it.Next() still advances.
            // The negated comparison also turns away a weight that is not a number.
            if (!node->GetAnimable() || !(w > 0.0f)) continue;
            // The count is not known until the values have been added, so it starts at 0 and is
            // filled in once the group is stored.
            const anmBoneHeader header{0, ParentHeadName(node, skeletal), w};
            const std::uint32_t at = mTable.AddDef(CPropDef(node->GetName(), PropTypeOf<anmBoneHeader>()), &header);
            if (at == CPropTable::INVALID_PROPERTY) break;
            CPropRange range(mTable, at + 1);
            AddDirectProps(*node, range);
            const std::uint32_t count = mTable.GetSize() - at - 1;
            if (count == 0) {
                mTable.Remove(at, at + 1);
                continue;
            }
            TGroup group;
            group.mNode = node;
            group.mFirst = at + 1;
            group.mCount = count;
            // Without a group nothing would reach these entries, so the header and its values are
            // taken out again. The groups stored before stay usable.
            if (!mGroups.push_back(group)) {
                mTable.Remove(at, mTable.GetSize());
                break;
            }
            if (anmBoneHeader* h = mTable.GetValueAs<anmBoneHeader>(at)) h->mCount = count;
        } while (it.Next());
    // The storage stays where it is until the next generation: the groups
    // keep the addresses of their values.
    const CPropTableConst& table = mTable;
    for (TGroup& g : mGroups) {
        // Addresses are taken only now that the last entry is in, as adding entries can move the
        // storage.
        g.mPos = const_cast<TVec3f*>(table.GetValueAs<TVec3f>(g.mFirst));
        g.mRot = g.mCount >= 2 ? const_cast<TQuatf*>(table.GetValueAs<TQuatf>(g.mFirst + 1)) : nullptr;
        g.mScale = g.mCount >= 3 ? const_cast<TVec3f*>(table.GetValueAs<TVec3f>(g.mFirst + 2)) : nullptr;
    }
    mStructure = static_cast<std::int32_t>(mRoot->GetStructureCounter());
    mDescChanged = false;
    mRebind = false;
}

void CHierarchyAnimBase::GenerateAnimTable() { GenerateGroups(); }

// Reads mRoot without a check: UpdateOutput gets here only after CanOutput has found a root.
bool CHierarchyAnimBase::NeedsTable() const
{
    return mTable.IsEmpty() || mDescChanged || mRebind ||
           mStructure != static_cast<std::int32_t>(mRoot->GetStructureCounter());
}

bool CHierarchyAnimBase::CanOutput() const { return mRoot && !IsHidden(mRoot) && !IsQueueEmpty(); }

bool CHierarchyAnimBase::IsGroupHidden(const TGroup& g) const
{
    // The animation's own root was checked before any output.
    return g.mNode->GetRoot() != mRoot && IsHidden(g.mNode);
}

// Reports whether any of the first `used` entries was written and clears their flags in the same
// pass. A second call therefore answers false until something writes again.
bool CHierarchyAnimBase::TakeModified(const TGroup& g, std::uint32_t used)
{
    ptable_raw& raw = mTable.GetPTable()->mRaw;
    bool any = false;
    for (std::uint32_t i = 0; i < used; ++i) {
        ptable_raw::property* e = raw.entry(g.mFirst + i);
        any = any || e->mFlags != 0;
        e->mFlags = 0;
    }
    return any;
}

// Places the values the queue wrote on top of each node's pose transform. With an unrotated pose
// at (0, 1, 0), a position of (0, 0.2, 0) becomes (0, 1.2, 0). It must run once per output, since
// a second pass would apply the pose again.
void CHierarchyAnimBase::TransformToLocal()
{
    if (!mTable.GetPTable()) return;
    ptable_raw& raw = mTable.GetPTable()->mRaw;
    for (const TGroup& g : mGroups) {
        if (!g.mPos || !g.mRot || IsGroupHidden(g)) continue;
        const std::uint32_t used = g.mNode->IsRoot() && g.mScale ? 3 : 2;
        if (!TakeModified(g, used)) continue;
        // TakeModified has just consumed the flags, and without setting them again UpdateHierarchy
        // would skip this group.
        raw.entry(g.mFirst)->mFlags = 1;
        raw.entry(g.mFirst + 1)->mFlags = 1;
        const TAffinef& pose = g.mNode->GetPoseTransform();
        const TVec3f moved = MulVec(pose.mRot, *g.mPos);
        *g.mPos = TVec3f{moved.x + pose.mPos.x, moved.y + pose.mPos.y, moved.z + pose.mPos.z};
        *g.mRot = QuatMul(g.mNode->GetPoseRot(), *g.mRot);
    }
}

// Clearing the flags keeps refreshed values from being taken for animation output and written back
// to the nodes.
void CHierarchyAnimBase::MarkRead()
{
    mTable.ClearAllModified();
    // The players must write again over what was just put there.
    if (TPropTableImp* imp = mTable.GetImp()) ++imp->mValueCounter;
}

// Puts the nodes' current transforms back into a table that is kept, so entries the queue leaves
// alone do not carry over the previous output.
void CHierarchyAnimBase::RefreshFromNodes()
{
    for (const TGroup& g : mGroups) {
        if (g.mPos) *g.mPos = g.mNode->GetLocalPos();
        if (g.mRot) *g.mRot = g.mNode->GetLocalRot();
        if (g.mScale) *g.mScale = g.mNode->GetScale();
    }
    MarkRead();
}

void CHierarchyAnimBase::RefreshFrom(const CHierarchyAnimBase& base)
{
    // Both tables list their groups in pre-order of the same hierarchy, so
    // one forward walk over the base's groups finds each node's group.
    const TGroup* from = base.mGroups.begin();
    const TGroup* end = base.mGroups.end();
    for (const TGroup& g : mGroups) {
        const TGroup* f = from;
        while (f != end && f->mNode != g.mNode) ++f;
        // The start position moves on a hit only. With base groups A, B, D and own groups A, C, D,
        // the search for C runs to the end in vain, and D is still found by starting again at B.
        // The unmatched group keeps its values.
        if (f == end) continue;
        from = f + 1;
        if (g.mPos && f->mPos) *g.mPos = *f->mPos;
        if (g.mRot && f->mRot) *g.mRot = *f->mRot;
        if (g.mScale && f->mScale) *g.mScale = *f->mScale;
    }
    MarkRead();
}

void CHierarchyAnimBase::PrepareOutput()
{
    // A newly built table already holds the nodes' current values, put there by AddDirectProps, so
    // only a kept one needs refreshing.
    if (NeedsTable()) {
        GenerateAnimTable();
        mQueue->SetOutput(CPropTable());
        mQueue->SetOutput(mTable);
    } else {
        RefreshFromNodes();
    }
}

// Changes the table but not the nodes, which lets a layer list blend into the table before it
// calls UpdateHierarchy.
void CHierarchyAnimBase::UpdateOutput()
{
    if (!CanOutput()) return;
    PrepareOutput();
    mQueue->UpdateOutput();
    if (mPose) TransformToLocal();
}

void CHierarchyAnimBase::UpdateHierarchy()
{
    if (!CanOutput() || !mTable.GetPTable()) return;
    for (const TGroup& g : mGroups) {
        if (!g.mPos || !g.mRot || IsGroupHidden(g)) continue;
        const bool root = g.mNode->IsRoot();
        // Untouched groups are skipped, so nodes the animation does not drive keep their
        // transforms. Scale counts only for roots, the only nodes whose scale is written.
        if (!TakeModified(g, root && g.mScale ? 3 : 2)) continue;
        g.mNode->SetLocal(*g.mPos, *g.mRot);
        if (root && g.mScale) g.mNode->SetScale(*g.mScale);
    }
}

// Without a queue the step is left as it came in, so callers start it at identity.
void CHierarchyAnimBase::UpdateTime(int ms, anm::TTransform& root)
{
    if (mQueue) mQueue->UpdateTime(ms, root);
}

// INT_MAX stands for no point ahead and never wins a search for the smallest time.
int CHierarchyAnimBase::GetSynchroTime() const { return mQueue ? mQueue->GetSynchroTime() : INT_MAX; }

// Advances in one step without cutting at synchro points, and gathers the root motion in mAccum
// instead of moving a node with it.
void CHierarchyAnim::Update(int ms)
{
    anm::TTransform step = anm::TTransform::Identity();
    UpdateTime(ms, step);
    mAccumRot = anm::QuatMul(mAccumRot, step.mRotation);
    float r[9];
    anm::QuatToMatrix(step.mRotation, r);
    const float* m = mAccum.mRot;
    const GVec3<float>& p = step.mPosition;
    // The step is turned by the rotation gathered so far and then added, so this must come before
    // that rotation is updated. If the gathered pose stands at (5, 0, 0) and turns x into y, a
    // step of (2, 0, 0) leads to (5, 2, 0).
    mAccum.mPos = {m[0] * p.x + m[1] * p.y + m[2] * p.z + mAccum.mPos.x,
                   m[3] * p.x + m[4] * p.y + m[5] * p.z + mAccum.mPos.y,
                   m[6] * p.x + m[7] * p.y + m[8] * p.z + mAccum.mPos.z};
    // m points at mAccum.mRot itself, so the product is built aside; writing it in place would
    // feed new elements into the rest of the row.
    float out[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = m[3 * i] * r[j] + m[3 * i + 1] * r[3 + j] + m[3 * i + 2] * r[6 + j];
    for (int i = 0; i < 9; ++i) mAccum.mRot[i] = out[i];
    UpdateOutput();
    UpdateHierarchy();
}

} // namespace qor::gfx
