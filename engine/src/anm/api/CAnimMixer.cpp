/*
 * Blends one property table into another under a weight. The setters store the tables and note
 * when a different one arrives; Update then has CheckChanges rebuild the bind list if a table or
 * its layout changed, and runs the plain or the fading blend. Binding pairs header groups of
 * output and input, then the channels inside them, gathered by property name. ForEachGroup hands
 * these pairs to the blend function registered for the property. The anmMixer handle at the end
 * creates its pooled mixer when a setter first needs it.
 */
#include "anm/api/CAnimMixer.h"

#include "anm/api/CHeadManager.h"
#include "anm/api/CMemPoolManager.h"
#include "anm/api/anmAPI.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/anmTableHeaders.h"

namespace qor::anm {

namespace {
const TPoolObject<CAnimMixer> sMixerPool(CMemPoolManager::ePoolMixers);

// The layout version of a table, or -1 for an empty one, which no version equals.
std::int64_t LayoutOrNone(const CPropTableConst& table) { return table.IsEmpty() ? -1 : table.GetPTable()->mVersion; }
} // namespace

CAnimMixer* CAnimMixer::Create(CModuleParts& parts)
{
    CAPI* api = parts.GetAPI();
    return api && api->mPools ? api->mPools->mMixers.New(parts) : nullptr;
}

// Binds store property ids looked up in the registry of the old parts, so other parts make them
// stale and force a rebuild.
void CAnimMixer::UseParts(CModuleParts* parts)
{
    if (parts == mParts.get()) return;
    mParts = parts;
    mChanged = true;
}

const CPropRegistry* CAnimMixer::Registry() const { return mParts ? mParts->GetPropRegistry() : nullptr; }

void CAnimMixer::DeleteMe()
{
    CAPI* api = mParts ? mParts->GetAPI() : nullptr;
    if (api && api->mPools)
        api->mPools->mMixers.Delete(this);
    else
        this->~CAnimMixer();
}

void CAnimMixer::SetOutput(const CPropTable& output)
{
    // Tables are compared by implementation pointer: setting the same table again keeps the binds,
    // and a change already pending is not lost.
    mChanged = mChanged || output.GetImp() != mOutput.GetImp();
    mOutput = output;
}

void CAnimMixer::SetInput(const CPropTableConst& input)
{
    mChanged = mChanged || input.GetImp() != mInput.GetImp();
    mInput = input;
}

void CAnimMixer::SetTables(const CPropTable& output, const CPropTableConst& input)
{
    SetInput(input);
    SetOutput(output);
}

void CAnimMixer::Update(float weight)
{
    if (mOutput.IsEmpty() || mInput.IsEmpty()) return;
    CheckChanges();
    // A full weight takes the blend without fade, 0.25 for instance takes the fading one, and
    // zero, negative or NaN weights write nothing, though the binds were still brought up to date.
    if (weight >= 1.0f)
        BlendTables();
    else if (weight > 0.0f)
        BlendTablesWithFade(weight);
}

void CAnimMixer::CheckChanges()
{
    if (mOutput.IsEmpty() || mInput.IsEmpty()) return;
    const std::int64_t out = LayoutOrNone(mOutput), in = LayoutOrNone(mInput);
    // A table can change its layout while staying the same object, which the setters cannot see;
    // the version stamps catch that. Binds hold entry indexes, which a new layout can make wrong.
    if (!mChanged && out == mOutputLayout && in == mInputLayout) return;
    mBinds = TBindList();
    // Without room for the list nothing is bound and the mixer writes nothing.
    if (mBinds.MakeImp()) BindTables();
    mChanged = false;
    mOutputLayout = out;
    mInputLayout = in;
}

// Reads entry i as the head of a group whose channels are the mCount entries after it. An index
// past the end, a null value or another type gives the default header. mId points into the table's
// own value and must not outlive it.
CAnimMixer::THeader CAnimMixer::ReadHeader(const ptable& table, std::uint32_t i)
{
    THeader h;
    const std::uint32_t n = table.mRaw.mCount;
    if (i >= n) return h;
    const CPropType* type = table.mRaw.type(i);
    const void* value = table.mRaw.value(i);
    if (!value) return h;
    // Each header kind is read only for the fields it has: a weight or id
    // that a header lacks is the neutral one.
    if (IsPropTypeOf<unsigned int>(type)) {
        h.mIsHeader = true;
        h.mCount = *static_cast<const unsigned int*>(value);
    } else if (IsPropTypeOf<anmPropHeader>(type)) {
        const auto* v = static_cast<const anmPropHeader*>(value);
        h.mIsHeader = true;
        h.mCount = v->mCount;
        h.mId = &v->mId;
    } else if (IsPropTypeOf<anmBoneHeader>(type)) {
        const auto* v = static_cast<const anmBoneHeader*>(value);
        h.mIsHeader = true;
        h.mCount = v->mCount;
        h.mId = &v->mId;
        h.mWeight = v->mWeight;
    } else if (IsPropTypeOf<anmPropsGroup>(type)) {
        h.mIsHeader = true;
        h.mCount = static_cast<const anmPropsGroup*>(value)->mCount;
    }
    // A stored count may exceed what the table holds, so it is cut to the entries after i: with n
    // = 5 and i = 3, a count of 4 becomes 1. The early return for i >= n keeps the subtraction
    // from wrapping.
    if (h.mCount > n - 1 - i) h.mCount = n - 1 - i;
    return h;
}

// Finds the input group with the same definition and, where both sides carry an id, the same id.
// Without a match it returns the input's entry count, which BindTables tests for.
std::uint32_t CAnimMixer::FindProperty(const ptable& input, std::uint32_t entry, const ptable& output) const
{
    const std::uint32_t n = input.mRaw.mCount;
    if (entry >= output.mRaw.mCount) return n;
    const std::uint16_t def = output.mRaw.entry(entry)->mDef;
    const THeader mine = ReadHeader(output, entry);
    for (std::uint32_t i = 0; i < n;) {
        const THeader h = ReadHeader(input, i);
        if (input.mRaw.entry(i)->mDef == def) {
            const bool sameId = !mine.mId || !h.mId || *mine.mId == *h.mId;
            if (sameId) return i;
        }
        // Steps over the group's channels, so that none is taken for a header: a header at 0 with
        // 3 channels leads on to entry 4.
        i += 1 + h.mCount;
    }
    return n;
}

void CAnimMixer::BindTables()
{
    if (mOutput.IsEmpty() || mInput.IsEmpty()) return;
    const ptable& out = *mOutput.GetPTable();
    const ptable& in = *mInput.GetPTable();
    const std::uint32_t n = out.mRaw.mCount;
    for (std::uint32_t b = 0; b < n;) {
        const THeader h = ReadHeader(out, b);
        const std::uint32_t partner = FindProperty(in, b, out);
        if (partner < in.mRaw.mCount) {
            const float w = ReadHeader(in, partner).mWeight;
            // The input header's weight goes into the binds of the group; at zero or less the
            // group gets no binds from this partner.
            if (w > 0.0f) AddBlendBind(out, b, in, partner, w);
        }
        b += 1 + h.mCount;
    }
}

void CAnimMixer::AddBlendBind(const ptable& output, std::uint32_t o, const ptable& input, std::uint32_t i, float weight)
{
    const THeader ho = ReadHeader(output, o);
    const THeader hi = ReadHeader(input, i);
    for (std::uint32_t c = o + 1; c <= o + ho.mCount; ++c) {
        const std::uint16_t def = output.mRaw.entry(c)->mDef;
        // Zero can mean no match because k starts at i + 1. With the input header at 4 and 3
        // channels, k runs from 5 to 7 and the first equal definition wins.
        std::uint32_t match = 0;
        for (std::uint32_t k = i + 1; k <= i + hi.mCount; ++k)
            if (input.mRaw.entry(k)->mDef == def) {
                match = k;
                break;
            }
        if (!match) continue;
        const TPropName& name = CPropDef(def).GetName();
        // Channels from different header groups that share a property name land in one list, so
        // the blend function gets them in one call.
        std::uint32_t g = mBinds.FindGroup(name);
        if (g == TBindList::INVALID_PROPERTY) {
            TBindList::TInfo info;
            info.mPropId = static_cast<std::int32_t>(BindImpl::GetPropIdByName(Registry(), name));
            g = mBinds.AddDef(CPropDef(name, PropTypeOf<TBindList::TInfo>()), &info);
            if (g == TBindList::INVALID_PROPERTY) continue;
        }
        TBindList::TInfo* group = mBinds.GetGroupForWrite(g);
        // A bind without room leaves this channel out of the property's blend.
        if (group)
            (void)group->mBinds.push_back(
                TBindMixer{static_cast<std::int32_t>(match), static_cast<std::int32_t>(c), weight});
    }
}

template <class F> void CAnimMixer::ForEachGroup(F&& blend)
{
    if (mOutput.IsEmpty() && !mOutput.MakeImp()) return;
    if (mInput.IsEmpty()) {
        CPropTable empty;
        if (!empty.MakeImp()) return;
        mInput = empty;
    }
    const CPropRegistry* registry = Registry();
    ptable& out = mOutput.GetImp()->mTable;
    const ptable& in = *mInput.GetPTable();
    const std::uint32_t n = mBinds.GetSize();
    for (std::uint32_t g = 0; registry && g < n; ++g) {
        const TBindList::TInfo* group = mBinds.GetGroup(g);
        if (!group || group->mBinds.empty() || group->mPropId < 0) continue;
        const CPropRegistry::TTypeData* type = registry->GetRecordType(static_cast<std::uint32_t>(group->mPropId));
        if (!type) continue;
        blend(*type, out, in, TArray<TBindMixer>(const_cast<TBindMixer*>(group->mBinds.data()), group->mBinds.size()));
    }
    // Raised once per pass, even when no group wrote; CAnimPlayer::Write compares this counter to
    // learn that its output was touched since its last write.
    ++mOutput.GetImp()->mValueCounter;
}

void CAnimMixer::BlendTables()
{
    ForEachGroup([](const CPropRegistry::TTypeData& t, ptable& out, const ptable& in, TArray<TBindMixer> b) {
        if (t.mBlendTables) t.mBlendTables(out, in, b);
    });
}

void CAnimMixer::BlendTablesWithFade(float weight)
{
    ForEachGroup([weight](const CPropRegistry::TTypeData& t, ptable& out, const ptable& in, TArray<TBindMixer> b) {
        if (t.mBlendTablesWithFade) t.mBlendTablesWithFade(out, in, b, weight);
    });
}

} // namespace qor::anm

namespace qor {

anmMixer::anmMixer(anm::CModuleParts& parts, CPropTable& output, const CPropTableConst& input) : mParts(&parts)
{
    SetTables(output, input);
}

// Creation is tried again at each setter until it succeeds. Tables passed while it fails are not
// kept, and Update and the getters do not create a mixer.
bool anmMixer::Make()
{
    if (!mMixer && mParts) mMixer = anm::CAnimMixer::Create(*mParts);
    return bool(mMixer);
}

void anmMixer::SetOutput(CPropTable& output)
{
    if (Make()) mMixer->SetOutput(output);
}
void anmMixer::SetInput(const CPropTableConst& input)
{
    if (Make()) mMixer->SetInput(input);
}
void anmMixer::SetTables(CPropTable& output, const CPropTableConst& input)
{
    if (Make()) mMixer->SetTables(output, input);
}
CPropTableConst anmMixer::GetOutput() const
{
    return mMixer ? CPropTableConst(mMixer->GetOutput()) : CPropTableConst();
}
CPropTableConst anmMixer::GetInput() const { return mMixer ? mMixer->GetInput() : CPropTableConst(); }
void anmMixer::Update(float weight)
{
    if (mMixer) mMixer->Update(weight);
}

} // namespace qor
