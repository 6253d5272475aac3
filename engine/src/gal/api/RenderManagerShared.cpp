// Render manager: passes, global parameters, the render-target pool, the
// shared geometry buffers and the command table of shader pass scripts.
#include "gal/RenderManager.h"

#include "gal/OpenGL_ES/Texture.h"
#include "gal/script/VariationScript.h"
#include "vyn/script/CCompareOperators.h"
#include "vyn/script/CConstant.h"
#include "vyn/script/CIf.h"
#include "vyn/script/CLogicOperators.h"
#include "vyn/script/CReturn.h"
#include "vyn/script/CSeq.h"
#include "vyn/script/CSwitch.h"
#include "vyn/script/ScriptBuiltins.h"

namespace qor::gal {

namespace {

// Vertex weights: geometries carrying them never share a buffer.
constexpr std::uint32_t kWeightBit = 1u << Geometry::Weight;

// The pass-script commands, in registration order: the language's own, the
// comparisons, and the graphics commands that read instance parameters,
// globals, textures and semantics.
struct TCommand {
    const char* mName;
    vyn::TCompileFn mFn;
};

// _RegisterScript walks this table row by row, so a new command needs only a new row here.
const TCommand kCommands[] = {
    {"Eq", &vyn::CEq::Compile},
    {"NEq", &vyn::CNEq::Compile},
    {"GEq", &vyn::CGEq::Compile},
    {"LEq", &vyn::CLEq::Compile},
    {"If", &vyn::CIf::Compile},
    {"Switch", &vyn::CSwitch::Compile},
    {"And", &vyn::CAnd::Compile},
    {"Or", &vyn::COr::Compile},
    {"Get", &CGet::Compile},
    {"GetGlobal", &CGetGlobal::Compile},
    {"Seq", &vyn::CSeq::Compile},
    {"HasTexture", &CHasTexture::Compile},
    {"IsValid", &CIsValid::Compile},
    {"GetSemantics", &CGetSemantics::Compile},
    {"HasSemantics", &CHasSemantics::Compile},
    {"Return", &vyn::CReturn::Compile},
    {"", &vyn::CConstant::Compile},
};

} // namespace

// ---- script commands ----

bool CRenderManager::_RegisterScript()
{
    // The comparison evaluators are class-wide and counted, so that several
    // render managers can hold them at once.
    if (!vyn::AddCompareOperators()) return false;
    // A row with a null function is skipped and does not count as a failure. The first command the
    // compiler refuses ends the loop with false.
    for (const TCommand& command : kCommands)
        if (command.mFn && !mCompiler.Register(HStr(command.mName), command.mFn)) return false;
    return true;
}

// Gives back the one count on the comparison evaluators that _RegisterScript took. The commands
// held in mCompiler are not touched here.
void CRenderManager::_UnregisterScript() { vyn::RemoveCompareOperators(); }

// ---- passes ----

galPass CRenderManager::FindPass(const HStr& name) const
{
    for (const galPass& pass : mPasses)
        if (pass.mName == name) return pass;
    // Index -1 marks a pass that was not found, while the name is kept for the caller.
    // CRenderTargetBase::BeginBlock refuses such a pass.
    return galPass(name, -1);
}

// Looks the name up first, so adding it twice returns the same index. A new pass takes the current
// list size: with three passes listed, the fourth gets index 3. Reordering or erasing entries in
// mPasses would break indices already handed out.
galPass CRenderManager::AddPass(const HStr& name)
{
    const galPass found = FindPass(name);
    if (found.mIndex != -1) return found;
    const galPass added(name, static_cast<std::int32_t>(mPasses.size()));
    if (!mPasses.push_back(added)) return galPass(name, -1);
    return added;
}

// ---- global parameters ----

galGlobal CRenderManager::FindGlobal(const CPropDef& def) const
{
    // The table's own "not found" value becomes -1, which is what AddGlobal tests for.
    const std::uint32_t slot = mGlobals.Find(def);
    return galGlobal(slot == CPropTableConst::INVALID_PROPERTY ? -1 : static_cast<std::int32_t>(slot), def);
}

galGlobal CRenderManager::AddGlobal(const CPropDef& def)
{
    const galGlobal found = FindGlobal(def);
    // A known definition returns its existing slot. An empty one is handed back as the search left
    // it and never reaches the insert.
    if (found.mSlot != -1 || def.IsEmpty()) return found;
    // The table pointer is fetched only after this succeeds, because the insert below writes
    // through it.
    if (!mGlobals.MakeImp()) return found;
    ptable* table = mGlobals.GetPTable();
    // The entry goes in at the end, so slots handed out earlier keep their numbers. With five
    // entries present, the new slot is 5.
    const std::uint32_t slot = table->size();
    // A new entry holds the default value of its type.
    if (!table->insert(slot, &def, 1)) return found;
    return galGlobal(static_cast<std::int32_t>(slot), def);
}

// ---- render-target pool ----

CRenderManager::CTargetID CRenderManager::CTargetID::Make(std::uint32_t width, std::uint32_t height, const HStr& format,
                                                          EFilterType minFilter, EFilterType magFilter, EWrapType wrapS,
                                                          EWrapType wrapT)
{
    CTargetID id;
    id.mFormat = format;
    id.mWidth = width;
    id.mHeight = height;
    // The fields fill all 32 bits: width in 0-10, height in 11-21, the filters in 22-23 and 24-25,
    // the wraps in 26-28 and 29-31. A 1024 x 512 target puts 0x400 | 0x100000 = 0x100400 in the
    // lower 22 bits. The masks stop a large value from spilling into its neighbour: a width of
    // 2048 packs as 0, while mWidth keeps the full number.
    id.mPacked = (width & 0x7FFu) | (height & 0x7FFu) << 11 | (std::uint32_t(minFilter) & 3u) << 22 |
                 (std::uint32_t(magFilter) & 3u) << 24 | (std::uint32_t(wrapS) & 7u) << 26 |
                 (std::uint32_t(wrapT) & 7u) << 29;
    return id;
}

// Reuses a free target with an equal key, or creates a texture when there is none. The result is a
// plain pointer whose reference stays in mTargetsInUse, so the caller hands it back through
// ReleaseTarget. Null means a list could not grow or the texture could not be created.
CTextureBase* CRenderManager::GetTarget(std::uint32_t width, std::uint32_t height, const HStr& format,
                                        EFilterType minFilter, EFilterType magFilter, EWrapType wrapS, EWrapType wrapT)
{
    const CTargetID key = CTargetID::Make(width, height, format, minFilter, magFilter, wrapS, wrapT);
    for (std::uint32_t i = 0; i < mFreeTargets.size(); ++i) {
        if (!(mFreeTargets[i].first == key)) continue;
        // Listed as in use before it leaves the free list, so a failed push leaves the target free
        // and not lost.
        if (!mTargetsInUse.push_back(mFreeTargets[i])) return nullptr;
        const std::uint32_t last = mFreeTargets.size() - 1;
        // The last entry fills the gap, which avoids shifting the rest but does not keep the
        // order. With four entries and i = 1, entry 3 moves to slot 1.
        if (i != last) mFreeTargets[i] = mFreeTargets[last];
        mFreeTargets.pop_back();
        return mTargetsInUse.back().second.get();
    }

    CTargetLoader arg;
    arg.mWidth = width;
    arg.mHeight = height;
    arg.mFormat = format;
    arg.mMinFilter = minFilter;
    arg.mMagFilter = magFilter;
    arg.mWrapS = wrapS;
    arg.mWrapT = wrapT;
    CTexture* texture =
        CreateTexture(HStr("CRenderManager::Target"),
                      dtl::static_delegate<bool(CResource*, const dtl::any&), &LoadTarget>(), dtl::any(arg), true);
    if (!texture) return nullptr;
    // Holding it before listing it: a list that cannot grow drops the only
    // reference, which gives the record back to its pool.
    const dtl::CRefPtr<CTextureBase> held(texture);
    if (!mTargetsInUse.push_back(TTarget(key, held))) return nullptr;
    return texture;
}

// Finds the target by address and moves it back to the free list, where a later GetTarget with the
// same key can pick it up. A texture that is not in use is ignored.
void CRenderManager::ReleaseTarget(const CTextureBase* texture)
{
    for (std::uint32_t i = 0; i < mTargetsInUse.size(); ++i) {
        if (mTargetsInUse[i].second.get() != texture) continue;
        // If the free list cannot grow, the target simply stays listed as in use.
        if (!mFreeTargets.push_back(mTargetsInUse[i])) return;
        const std::uint32_t last = mTargetsInUse.size() - 1;
        if (i != last) mTargetsInUse[i] = mTargetsInUse[last];
        mTargetsInUse.pop_back();
        return;
    }
}

// Drops each free target with this key, giving up the pool's reference. Targets in use are left
// alone, even when their key matches.
void CRenderManager::DropFreeTargets(std::uint32_t width, std::uint32_t height, const HStr& format,
                                     EFilterType minFilter, EFilterType magFilter, EWrapType wrapS, EWrapType wrapT)
{
    const CTargetID key = CTargetID::Make(width, height, format, minFilter, magFilter, wrapS, wrapT);
    // Walking backwards suits the removal below: whatever moves into slot i comes from a higher
    // index and was already checked. With entries 0 to 3 and a match at 1, entry 3 lands in slot 1
    // and needs no second look.
    for (std::uint32_t i = mFreeTargets.size(); i-- > 0;) {
        if (!(mFreeTargets[i].first == key)) continue;
        const std::uint32_t last = mFreeTargets.size() - 1;
        if (i != last) mFreeTargets[i] = mFreeTargets[last];
        mFreeTargets.pop_back();
    }
}

bool CRenderManager::ForEachTarget(const dtl::delegate<bool(const CTextureBase*)>& fn) const
{
    bool all = true;
    // The call stands left of &&, so fn still runs for the remaining targets after one has
    // returned false. With no targets the result is true.
    for (const TTarget& target : mTargetsInUse) all = fn(target.second.get()) && all;
    for (const TTarget& target : mFreeTargets) all = fn(target.second.get()) && all;
    return all;
}

// The loader GetTarget passes to CreateTexture; arg carries the CTargetLoader filled in there.
bool CRenderManager::LoadTarget(CResource* resource, const dtl::any& arg)
{
    const CTargetLoader* target = arg.get<CTargetLoader>();
    // The kind must be checked before the static_cast below, which does no check of its own.
    if (!target || !resource || resource->mKind != eResourceTexture) return false;
    return static_cast<CTextureBase*>(resource)->Init2D(target->mWidth, target->mHeight, 1, target->mFormat,
                                                        target->mMinFilter, target->mMagFilter, target->mWrapS,
                                                        target->mWrapT, nullptr);
}

// ---- shared geometry buffers ----

bool CRenderManager::GetSharedGeometryBuffer(const CGeometryDesc& desc, std::uint16_t vertexCount,
                                             std::uint32_t indexCount, std::uint32_t& range,
                                             dtl::CRefPtr<CGeometryBuffer>& buffer)
{
    // A weighted format skips the search and is not listed afterwards, so each such request
    // creates a buffer of its own.
    const bool shareable = (desc.mVertexFormat & kWeightBit) == 0;
    if (shareable) {
        // The index advances only past entries that are kept. After a removal, slot i holds the
        // former last entry, which has not been examined yet.
        for (std::uint32_t i = 0; i < mSharedBuffers.size();) {
            TSharedBuffer& entry = mSharedBuffers[i];
            if (!entry.third || entry.third->GetRefCount() == 1) {
                // Only this list holds it: drop it and look at what moved in.
                const std::uint32_t last = mSharedBuffers.size() - 1;
                if (i != last) mSharedBuffers[i] = mSharedBuffers[last];
                mSharedBuffers.pop_back();
                continue;
            }
            // Both primitive type and vertex format must match. A matching buffer without room
            // answers kNoRange, and the search goes on to the next entry.
            if (entry.first == desc.mPrimitiveType && entry.second == desc.mVertexFormat) {
                const std::uint32_t got = entry.third->AddRange(vertexCount, indexCount);
                if (got != CGeometryBuffer::kNoRange) {
                    range = got;
                    buffer = entry.third;
                    return true;
                }
            }
            ++i;
        }
    }

    dtl::CRefPtr<CGeometryBuffer> created = CGeometryBuffer::Create(mRenderAPI, desc.mVertexFormat, Buffer::Static, 32);
    if (!created) return false;
    const std::uint32_t got = created->AddRange(vertexCount, indexCount);
    // Listing comes before the outputs are written, so on this failure the caller's range and
    // buffer stay unchanged and the new buffer's last reference goes with created.
    if (shareable && !mSharedBuffers.push_back(TSharedBuffer(desc.mPrimitiveType, desc.mVertexFormat, created)))
        return false;
    range = got;
    buffer = created;
    return true;
}

} // namespace qor::gal
