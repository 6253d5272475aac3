// Shader instances: parameter values, instance id, the variation of each pass
// and the variations' cache segments.
#include "gal/ShaderInstance.h"

#include "gal/BakedTexture.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "vyn/stats.h"
#include "vyn/strings/crc32.h"

namespace qor::gal {

namespace {

// Keeps the state derived from an instance's parameter table in step with that table. Init copies
// a table and runs _Update, which recomputes the id, asks the shader for a variation per pass,
// fills that variation's segment in mCache and sets the pass's bit in mPassMask; GetPassCache then
// hands the segment to drawing code. mCache opens with one start entry per variation, kNoSegment
// until used, and the segments follow. The table's bytes go to a statistic as signed deltas, so
// what Init adds must later be taken off again.
void AddInstanceSize(int delta)
{
    if (delta == 0) return;
    const unsigned int id = vyn::Stats_FindOrCreate<int>(vyn::TStatName("gal"), vyn::TStatName("ShaderInstanceSize"));
    if (id != vyn::kStatInvalid) vyn::Stats_Add<int>(id, delta);
}

// Tells the users of a baked texture that its content no longer matches
// what the pass would draw: it reads as not baked until it is drawn again.
void InvalidateBaked(const ptable& params, std::int32_t slot)
{
    using TBakedRef = dtl::CRefPtr<CBakedTexture>;
    if (slot < 0 || static_cast<std::uint32_t>(slot) >= params.size()) return;
    const std::uint32_t s = static_cast<std::uint32_t>(slot);
    // The slot's type is checked first because the cast of the raw value below is valid for this
    // type alone.
    if (!IsPropTypeOf<TBakedRef>(params.mRaw.type(s))) return;
    const auto* ref = static_cast<const TBakedRef*>(params.mRaw.value(s));
    if (!ref || !*ref || !(*ref)->mBaked) return;
    // A callback may drop the table's reference; this one keeps the texture alive until the loop
    // ends.
    const TBakedRef held(*ref);
    // Cleared before the callbacks run, so they already see the texture as not baked.
    held->mBaked = false;
    // A callback may add or remove callbacks: call the ones there were.
    const dtl::svector<CBakedTexture::TCallback> callbacks = held->mCallbacks;
    for (const CBakedTexture::TCallback& callback : callbacks) callback(held.get());
}

} // namespace

CShaderInstance::CShaderInstance() { _ClearPasses(); }

CShaderInstance::~CShaderInstance() { AddInstanceSize(-static_cast<int>(_TableBytes())); }

std::uint32_t CShaderInstance::_TableBytes() const
{
    return mParams.size() * ptable_raw::kEntrySize + mParams.mRaw.data_size();
}

void CShaderInstance::_ClearPasses()
{
    mPassMask = 0;
    for (std::uint32_t i = 0; i < kMaxPasses; ++i) {
        mPassVariations[i] = -1;
        mPassIDs[i] = TPassIDs(kNoID, kNoID);
    }
}

void CShaderInstance::_ResetCache(std::uint32_t variations)
{
    mCache.clear();
    mCacheVariations = 0;
    const unsigned short none = kNoSegment;
    for (std::uint32_t i = 0; i < variations; ++i) {
        // When an entry can't be added, mCacheVariations counts just those that exist, and _Update
        // turns down variations beyond it.
        if (mCache.push_back(none) < 0) return;
        ++mCacheVariations;
    }
}

void CShaderInstance::DeleteMe()
{
    // Does nothing without a shader, so an instance whose Init failed must be freed by its
    // creator, as Clone does.
    if (mShader) mShader->_UnregisterInstance(this);
}

bool CShaderInstance::Init(const ptable& params, const CShader* shader)
{
    if (!shader) return false;
    // The old size is taken off before assign changes the table. The new one is added even when
    // the copy fails, since the destructor subtracts whatever the table then holds.
    AddInstanceSize(-static_cast<int>(_TableBytes()));
    mShader = shader;
    mDirty = true;
    mPassMask = 0;
    const bool copied = mParams.assign(params);
    AddInstanceSize(static_cast<int>(_TableBytes()));
    if (!copied) {
        mShader.reset();
        return false;
    }
    // Forgets the earlier choices before _Update: a GetVariation answer of -2 would otherwise keep
    // an index chosen for the previous shader.
    _ClearPasses();
    _ResetCache(shader->mVariations.size());
    _Update(true, true);
    return true;
}

std::uint32_t CShaderInstance::ComputeInstanceID(const ptable& params, const CShader* shader)
{
    if (!shader) return 0;
    // The checksum of the values is continued over the shader's id, so equal values under
    // different shaders give different ids. The id goes in low byte first whatever the machine's
    // byte order: 0x01020304 is fed as 04, 03, 02, 01.
    const std::uint32_t crc = params.mRaw.compute_data_crc32();
    const std::uint32_t id = shader->mID;
    const unsigned char bytes[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    return ~vyn::UpdateCRC32(~crc, bytes, 4);
}

void CShaderInstance::_Update(bool markAll, bool reselect)
{
    mPassMask = 0;
    mDirty = false;
    const CShader* shader = mShader.get();
    mID = ComputeInstanceID(mParams, shader);
    const std::uint32_t count = mParams.size();
    if (markAll)
        for (std::uint32_t i = 0; i < count; ++i) mParams.mRaw.entry(i)->mFlags |= 1u;

    const std::uint32_t variations = shader ? shader->mVariations.size() : 0u;
    if (variations == 0) {
        _ClearPasses();
    } else {
        if (variations != mCacheVariations) _ResetCache(variations);
        for (std::uint32_t i = 0; i < kMaxPasses; ++i) {
            if (reselect) {
                const std::int32_t chosen = shader->GetVariation(i, *this);
                // -2 keeps the pass's present variation; another negative answer is stored and
                // leaves the instance out of the pass.
                if (chosen != -2) mPassVariations[i] = chosen;
            }
            const std::int32_t d = mPassVariations[i];
            // A script answering an index the shader does not have leaves the
            // instance out of the pass instead of reading past the list.
            if (d < 0) continue;
            if (static_cast<std::uint32_t>(d) >= variations || static_cast<std::uint32_t>(d) >= mCacheVariations) {
                mPassVariations[i] = -1;
                continue;
            }
            const CVariation& variation = shader->mVariations[static_cast<std::uint32_t>(d)];
            unsigned short* start = mCache.get<unsigned short>(static_cast<std::uint32_t>(d));
            // A segment is made when a pass first uses its variation; passes that choose the same
            // variation share it.
            if (*start == kNoSegment) {
                // The start must stay below kNoSegment, or it would read as no segment or not fit
                // the entry.
                if (mCache.size() >= kNoSegment) {
                    mPassVariations[i] = -1;
                    continue;
                }
                *start = static_cast<unsigned short>(mCache.size());
                variation.AddCache(mCache); // may move the buffer: `start` is stale now
            }
            const std::uint32_t b = *mCache.get<unsigned short>(static_cast<std::uint32_t>(d));
            const dtl::typed_buffer::iterator it(b, &mCache);
            variation.UpdateCache(mParams, it);
            const std::uint32_t vid = variation.GetID();
            const std::uint32_t pid = variation.GetParamsID(mParams, it);
            // Bit i stands for pass i: a mask of 5 covers passes 0 and 2. The ids are compared
            // before they are overwritten below, so an update that changes neither keeps the baked
            // texture.
            if ((shader->mBakedPasses >> i) & 1u) {
                if (mPassIDs[i].first != vid || mPassIDs[i].second != pid)
                    InvalidateBaked(mParams, shader->mBakedSlots[i]);
            }
            mPassMask |= 1u << i;
            mPassIDs[i] = TPassIDs(vid, pid);
        }
    }
    // The marks are cleared only after the last pass, so that every pass's UpdateCache sees the
    // same ones.
    for (std::uint32_t i = 0; i < count; ++i) mParams.mRaw.entry(i)->mFlags = 0;
}

int CShaderInstance::Find(const CPropDef& def) const
{
    // Returns the first entry with this definition's index; the position serves as the slot for
    // SetParam.
    for (std::uint32_t i = 0; i < mParams.size(); ++i)
        if (mParams.mRaw.entry(i)->mDef == def.GetIndex()) return static_cast<int>(i);
    return -1;
}

dtl::CRefPtrConst<CShaderInstance> CShaderInstance::Clone() const
{
    if (!mShader) return dtl::CRefPtrConst<CShaderInstance>();
    CRenderManager* manager = mShader->GetRenderManager();
    CShaderInstance* clone = manager ? manager->CreateInstance() : nullptr;
    if (!clone) return dtl::CRefPtrConst<CShaderInstance>();
    if (!clone->Init(mParams, mShader.get())) {
        manager->FreeInstance(clone);
        return dtl::CRefPtrConst<CShaderInstance>();
    }
    return dtl::CRefPtrConst<CShaderInstance>(clone);
}

bool CShaderInstance::GetPassCache(std::uint32_t i, dtl::typed_buffer::const_iterator& it) const
{
    // On false, `it` is left as it was. On true it refers to this instance's own mCache, so it
    // must not outlive the instance or a cache reset.
    if (i >= kMaxPasses || mPassVariations[i] < 0) return false;
    const unsigned short* start = mCache.get<unsigned short>(static_cast<std::uint32_t>(mPassVariations[i]));
    if (!start || *start == kNoSegment) return false;
    it = dtl::typed_buffer::const_iterator(*start, &mCache);
    return true;
}

} // namespace qor::gal
