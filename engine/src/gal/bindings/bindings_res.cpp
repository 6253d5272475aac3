// Inspection binders of the GPU resources: every resource, textures, baked
// textures, geometries and the subsets of a geometry. Values are read when
// asked; nothing is written back.
#include "BinderCommon.h"
#include "gal/BakedTexture.h"
#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/api/galTexture.h"
#include "gal/base/TextureBase.h"
#include "gal/bindings/galBindings.h"
#include "vyn/GuiDebug.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gal {

using namespace binding;

namespace {

using Vec2 = GVec2<float>;

// The value of the table's entry at `index` when it holds a two-component
// real vector, else `fallback`.
Vec2 VecAt(const CPropTable& table, std::uint32_t index, const Vec2& fallback)
{
    const Vec2* value = table.GetValueAs<Vec2>(index);
    return value ? *value : fallback;
}

// Null for a type outside the three names, which tells the caller to leave the entry out.
const TKey* TextureTypeName(std::uint32_t type)
{
    static const TKey* const kNames[] = {&kType2D, &kTypeCube, &kType3D};
    return type < 3 ? kNames[type] : nullptr;
}

// Like TextureTypeName, gives null for a value past the end of its names, here 4 and up.
const char* PrimitiveName(std::uint32_t type)
{
    static const char* const kNames[] = {"TriangleList", "LineList", "PointList", "PointSprites"};
    return type < 4 ? kNames[type] : nullptr;
}

} // namespace

bool TResourceBinder::_GetProperties(CPropTable& out, const CResource& resource)
{
    return Added(out.Add<HStr>(kID, resource.GetName()));
}

bool TResourceBinder::_GetActions(CPropTable& out, const CResource&)
{
    // Reload takes no parameters, hence the empty table. It is listed even for a resource without
    // a loader, where _DoAction then does nothing and reports success.
    return Added(out.Add<CPropTable>(kReload, CPropTable()));
}

// Runs the loader itself instead of calling CResource::Load, which tells its listeners even after
// a failure. Only a failed load returns false; an action other than Reload counts as done.
bool TResourceBinder::_DoAction(const CPropTable&, CResource& resource, const vyn::TBindName& action)
{
    if (action != kReload || !resource.HasLoader()) return true;
    // Listeners rebuild what they made from the resource: telling them after
    // a failed load would have them rebuild from nothing.
    const TResourceLoader loader = resource.GetLoader();
    if (!loader(&resource, resource.GetLoaderArg())) return false;
    resource.mListeners.ForEach([&resource](const TResourceListener& listener) { listener(&resource); });
    return true;
}

// Accepts a texture bound under its own type id, or under the plain resource id if its kind says
// texture; otherwise the result is null.
CTextureBase* TTextureBinder::GetImp(dtl::TTypeId type, const void* object)
{
    return OfKind<CTextureBase>(type, object, eResourceTexture);
}

bool TTextureBinder::_GetProperties(CPropTable& out, const CTextureBase& texture)
{
    // Every entry in one insertion, then each takes its value.
    const TKey* type = TextureTypeName(texture.mType);
    const CPropType* name = PropTypeOf<HStr>();
    const CPropType* number = PropTypeOf<std::uint32_t>();
    const CPropDef all[] = {CPropDef(kType, name),       CPropDef(kFormat, name),
                            CPropDef(kMemSize, number),  CPropDef(kSizeX, number),
                            CPropDef(kSizeY, number),    CPropDef(kSizeZ, number),
                            CPropDef(kMipCount, number), CPropDef(kHasAlpha, PropTypeOf<bool>())};
    // A texture of unknown type skips the first definition: type 1 gives eight entries starting
    // with Type, type 5 gives seven starting with Format.
    const CPropDef* defs = type ? all : all + 1;
    const std::uint32_t count = type ? 8u : 7u;
    // The new entries follow one another from this index, so slot(i) is the i-th of them, whatever
    // the table held before.
    const std::uint32_t at = out.AddDefaults(defs, count);
    if (at == CPropTable::INVALID_PROPERTY) return false;
    const CPropTableConst& view = out;
    auto slot = [&](std::uint32_t i) { return const_cast<void*>(view.GetValuePtr(at + i)); };
    std::uint32_t i = 0;
    // The counter moves past the Type slot only when that slot exists, so the writes below land on
    // the right entries in both cases.
    if (type) *static_cast<HStr*>(slot(i++)) = *type;
    *static_cast<HStr*>(slot(i++)) = texture.mFormat;
    // The values must stand in the order of the number definitions above, from MemSize to
    // MipCount: the slots are raw pointers, and nothing checks which entry a value goes to.
    for (const std::uint32_t value : {texture.mMemSize, texture.mWidth, texture.mHeight, texture.mDepth, texture.mMips})
        *static_cast<std::uint32_t*>(slot(i++)) = value;
    *static_cast<bool*>(slot(i)) = texture.mHasAlpha;
    return true;
}

bool TTextureBinder::_GetActions(CPropTable& out, const CTextureBase& texture)
{
    // Position must come before Size, because _DoAction reads the parameters by place, 0 and 1,
    // and not by name. A 256 by 128 texture lists the defaults (0, 0) and (256, 128).
    CPropTable show;
    const bool ok =
        Added(show.Add<Vec2>(kPosition, Vec2(0.0f, 0.0f))) &&
        Added(show.Add<Vec2>(kSize, Vec2(static_cast<float>(texture.mWidth), static_cast<float>(texture.mHeight))));
    return ok && Added(out.Add<CPropTable>(kShow, show)) && Added(out.Add<CPropTable>(kHide, CPropTable()));
}

bool TTextureBinder::_DoAction(const CPropTable& parameters, CTextureBase& texture, const vyn::TBindName& action)
{
    // Actions other than Show and Hide are left alone and reported as done.
    const bool show = action == kShow;
    if (!show && action != kHide) return true;
    // The handle holds the texture for the call: the debug drawer keeps its
    // own handle on a shown texture.
    const galTexture handle(&texture);
    // Without a debug drawer there is nothing to show on or hide from, which is not a failure.
    vyn::dbg::IGuiDebugObj* drawer = vyn::dbg::GetFirstGuiDebugObj();
    if (!drawer) return true;
    if (show) {
        // Parameters by place; a missing or mistyped one takes the listed
        // default: the corner, at the texture's own size.
        const Vec2 position = VecAt(parameters, 0, Vec2(0.0f, 0.0f));
        const Vec2 size =
            VecAt(parameters, 1, Vec2(static_cast<float>(texture.mWidth), static_cast<float>(texture.mHeight)));
        drawer->ShowTexture(handle, position, size, true);
    } else {
        drawer->HideTexture(handle);
    }
    return true;
}

CBakedTexture* TBakedTextureBinder::GetImp(dtl::TTypeId type, const void* object)
{
    return OfKind<CBakedTexture>(type, object, eResourceBakedTexture);
}

bool TBakedTextureBinder::_GetProperties(CPropTable& out, const CBakedTexture& baked)
{
    // A missing target still gets its Texture entry, holding an empty reference, so the table has
    // the same two entries either way.
    CTextureBase* target = baked.mTarget.get();
    vynBindedObj ref;
    // The target is passed as the owner, as the writable object and as the readable one, so
    // whoever inspects it gets write access.
    if (target) ref._init(dtl::TypeId<CTextureBase>(), target, target, target);
    return Added(out.Add<bool>(kValid, baked.mBaked)) && Added(out.Add<vynBindedObj>(kTexture, ref));
}

CGeometry* TGeometryBinder::GetImp(dtl::TTypeId type, const void* object)
{
    return OfKind<CGeometry>(type, object, eResourceGeometry);
}

bool TGeometryBinder::_GetProperties(CPropTable& out, const CGeometry& geometry)
{
    const char* primitive = PrimitiveName(static_cast<std::uint32_t>(geometry.mPrimitiveType));
    const CGeometryBuffer* buffer = geometry.mBuffer.get();
    // The range index is used only if the geometry has a buffer, has been given a range and the
    // buffer has that many. Otherwise both counts show as 0 instead of reading past the buffer's
    // ranges.
    const bool ranged = buffer && geometry.mRange != CGeometry::kNoRange && geometry.mRange < buffer->GetRangeCount();
    const std::uint16_t vertices = ranged ? buffer->GetRange(geometry.mRange).mVertexCount : std::uint16_t(0);
    const std::uint32_t indices = ranged ? buffer->GetRange(geometry.mRange).mIndexCount : 0u;

    // Vertex-format bits 1 to 9, in bit order.
    static const char* const kSemanticNames[] = {"Position", "Normal", "Tangent", "BiTangent", "Color0",
                                                 "TexUV0",   "TexUV1", "Bone",    "Weight"};
    // One flag per name, set or not, so the nine entries are there for any format. A format of
    // 0x22 has bits 1 and 5 set: Position and Color0 read true, the other seven false. Bit 0 is
    // not shown.
    CPropTable semantics;
    for (std::uint32_t i = 0; i < 9; ++i)
        if (!Added(semantics.Add<bool>(HStr(kSemanticNames[i]), ((geometry.mVertexFormat >> (i + 1)) & 1u) != 0)))
            return false;
    // The reference takes the table's shared body as its owner, so the flags outlive the local
    // table when this method returns.
    TPropTableImp* table = semantics.GetImp();
    vynBindedObj ref;
    ref._init(dtl::TypeId<TPropTableImp>(), table, table, table);

    // An unknown primitive type leaves its entry out and the rest still follow. The chain stops at
    // the first entry the table refuses, and those added before it stay in the table.
    return (!primitive || Added(out.Add<HStr>(kPrimitiveType, HStr(primitive)))) &&
           Added(out.Add<std::uint16_t>(kVtxCount, vertices)) && Added(out.Add<std::uint32_t>(kIdxCount, indices)) &&
           Added(out.Add<vynBindedObj>(kSemantics, ref));
}

bool TSubSetBinder::_GetProperties(CPropTable& out, const CSubSet& subset)
{
    // Index values are 32 bits wide and vertex values 16, as the entry types show; code that reads
    // these entries by type must ask for the same widths. Each range is a pair of first and end,
    // not first and count.
    return Added(out.Add<HStr>(kID, subset.mName)) &&
           Added(
               out.Add<GVec2<std::uint32_t>>(kRangeIdx, GVec2<std::uint32_t>(subset.mFirstIndex, subset.mEndIndex))) &&
           Added(out.Add<GVec2<std::uint16_t>>(kRangeVtx,
                                               GVec2<std::uint16_t>(subset.mFirstVertex, subset.mEndVertex))) &&
           Added(out.Add<std::uint32_t>(kMaxIdxSize, subset.mIndexCapacity)) &&
           Added(out.Add<std::uint16_t>(kMaxVtxSize, subset.mVertexCapacity));
}

} // namespace qor::gal
