// The debug-draw object's render: geometry for the frame's batches, the 3D,
// 3D-text and 2D passes, and the shown textures.
#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/RenderManager.h"
#include "gal/ShaderInstance.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/TextureBase.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "sal/display/IDisplay.h"

namespace qor::gfx {

namespace {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;
using TTexRef = dtl::CRefPtrConst<gal::CTextureBase>;

constexpr std::uint32_t kFormatTextured = 0x62; // positions, colour 0, texture coordinates 0
constexpr std::uint32_t kFormatFlat = 0x22;     // positions, colour 0

gal::Geometry::EPrimitiveType PrimitiveOf(std::uint32_t type, bool& known)
{
    known = true;
    switch (CGuiDebugObj::VerticesPerPrimitive(type)) {
    case 3: return gal::Geometry::TriangleList;
    case 2: return gal::Geometry::LineList;
    case 1: return gal::Geometry::PointList;
    default: known = false; return gal::Geometry::TriangleList;
    }
}

} // namespace

bool CGuiDebugObj::_FillGeometry(gal::CGeometry* geometry, const CBatch& batch) const
{
    bool known = false;
    const gal::Geometry::EPrimitiveType primitive = PrimitiveOf(batch.mType, known);
    if (!geometry || !known) return false;
    const bool textured = batch.mID <= geomText3D;
    const std::uint32_t format = textured ? kFormatTextured : kFormatFlat;
    // A geometry of the same kind is refilled in place; Init would make a
    // new buffer every frame.
    if (!geometry->GetBuffer() || geometry->mPrimitiveType != primitive || geometry->mVertexFormat != format) {
        if (!geometry->Init(primitive, format, gal::Buffer::Dynamic)) return false;
    }
    if (geometry->GetSubSetCount() == 0 &&
        geometry->AddSubSet(HStr(), dtl::TStrideConstIterator<unsigned char>()) == gal::CGeometry::kNoSubSet)
        return false;
    const std::uint32_t vertices = batch.mPositions.size();
    if (!geometry->ResizeSubset(0, static_cast<std::uint16_t>(vertices), batch.mIndices.size())) return false;
    if (!geometry->Lock(gal::Buffer::kWrite, gal::CGeometry::kWholeRange)) return false;
    const gal::CGeometryData* data = geometry->GetBuffer() ? geometry->GetBuffer()->GetData() : nullptr;
    const gal::CGeometryBuffer::TRange* range = geometry->GetRange();
    if (data && range) {
        dtl::TStrideIterator<std::uint16_t> index(data->GetStream(gal::Geometry::Index));
        dtl::TStrideIterator<GVec3<float>> position(data->GetStream(gal::Geometry::Position));
        dtl::TStrideIterator<GVec4<unsigned char>> color(data->GetStream(gal::Geometry::Color0));
        // Indices in the locked view count from the start of the buffer.
        const std::uint16_t base = range->mFirstVertex;
        for (std::uint32_t i = 0; i < batch.mIndices.size(); ++i)
            index[i] = static_cast<std::uint16_t>(base + batch.mIndices[i]);
        for (std::uint32_t v = 0; v < vertices; ++v) {
            position[v] = batch.mPositions[v];
            color[v] = batch.mColors[v];
        }
        if (textured && batch.mUVs.size() == vertices) {
            dtl::TStrideIterator<GVec2<float>> uv(data->GetStream(gal::Geometry::TexUV0));
            for (std::uint32_t v = 0; v < vertices; ++v) uv[v] = batch.mUVs[v];
        }
    }
    (void)geometry->Unlock(false);
    return true;
}

bool CGuiDebugObj::_ReloadGeometry(gal::CResource* resource, const dtl::any& /*argument*/)
{
    if (!resource || resource->GetKind() != gal::eResourceGeometry) return false;
    auto* geometry = static_cast<gal::CGeometry*>(resource);
    if (!geometry->Init(gal::Geometry::TriangleList, kFormatFlat, gal::Buffer::Dynamic)) return false;
    // The batch that holds the geometry when the list still has it; else the
    // geometry stays empty until the next frame refills it.
    for (std::uint32_t k = 0; k < mRenderList.size(); ++k)
        if (mRenderList[k].mGeometry.get() == geometry) return _FillGeometry(geometry, mRenderList[k]);
    return true;
}

bool CGuiDebugObj::_GenerateGeometry(std::uint32_t slot, gal::CRenderManager* manager)
{
    CBatch& batch = mRenderList[slot];
    batch.mGeometry.reset();
    if (!manager) return false;
    while (mGeometries.size() <= slot)
        if (!mGeometries.push_back(dtl::CRefPtr<gal::CGeometry>())) return false;
    dtl::CRefPtr<gal::CGeometry>& geometry = mGeometries[slot];
    if (!geometry) {
        // The loader is bound to the object, which does not move, never to a
        // batch, which does as the lists grow.
        geometry =
            manager->CreateGeometry(HStr("CGuiDebugObj::_GenerateGeometry"),
                                    gal::TResourceLoader(this, &CGuiDebugObj::_ReloadGeometry), dtl::any(), true);
        if (!geometry) return false;
    }
    if (!_FillGeometry(geometry.get(), batch)) return false;
    batch.mGeometry = geometry;
    return true;
}

void CGuiDebugObj::_SetTexture(std::uint32_t texIndex)
{
    if (!mGuiShader || mGuiTextureSlot < 0) return;
    (void)mGuiShader->SetParam<TTexRef>(static_cast<std::uint32_t>(mGuiTextureSlot), TTexRef(_GlyphPage(texIndex)));
}

void CGuiDebugObj::_DrawBatch(gal::CRenderTargetBase* target, const CBatch& batch, std::uint32_t pass)
{
    if (!batch.mGeometry) return;
    const bool gui = pass == kPassText3D ||
                     (pass == kPass3D && (batch.mID == geomTex3D || batch.mID == geomTex3DAlpha)) ||
                     (pass != kPass3D && IsTexturedType(batch.mType));
    gal::CShaderInstance* instance = gui ? mGuiShader.get() : mFlatShader.get();
    if (!instance) return;
    if (gui) _SetTexture(batch.mTexIndex);
    (void)instance->SetParam<TGeoRef>(0, TGeoRef(batch.mGeometry.get()));
    if (instance->mDirty) instance->_Update(false, true);

    const std::uint32_t perPrimitive = VerticesPerPrimitive(batch.mType);
    const gal::CGeometryBuffer::TRange* range = batch.mGeometry->GetRange();
    // Primitive numbers count from the start of the buffer's index store.
    const std::uint32_t first = range ? range->mFirstIndex / perPrimitive : 0;
    if (pass != kPassText3D) {
        target->Commit(*instance, GVec2<unsigned int>(first, first + batch.GetIndexCount() / perPrimitive), nullptr);
        return;
    }
    _DrawFacingTexts(target, *instance, batch, first);
}

void CGuiDebugObj::_Update(gal::CRenderTargetBase* target)
{
    _QueueTexts(target);
    GVec3<float> eye(0.0f, 0.0f, 0.0f);
    if (mCamera) mCamera->GetEye(eye);
    BuildRenderList(mCamera ? &eye : nullptr);
    gal::CRenderManager* manager = target->GetRenderManager();
    for (std::uint32_t k = 0; k < mRenderList.size(); ++k) (void)_GenerateGeometry(k, manager);
}

void CGuiDebugObj::_RenderTextures(gal::CRenderTargetBase* target)
{
    if (mTextures.empty() || !target->PushViewport()) return;
    for (std::uint32_t i = 0; i < mTextures.size(); ++i) {
        const Texture& shown = mTextures[i];
        // Negative sizes would wrap to huge unsigned ones.
        const float w = shown.mSize.x > 0.0f ? shown.mSize.x : 0.0f;
        const float h = shown.mSize.y > 0.0f ? shown.mSize.y : 0.0f;
        target->SetViewport(static_cast<int>(shown.mPos.x), static_cast<int>(shown.mPos.y),
                            static_cast<unsigned int>(w), static_cast<unsigned int>(h), 0.0f, 1.0f);
        (void)target->Blit(shown.mTexture.Get());
    }
    (void)target->PopViewport();
}

bool CGuiDebugObj::Render(gal::CRenderTargetBase* target)
{
    if (!target) return true;
    if (!mHasContent) {
        // A shown texture stays on the screen while nothing else is drawn.
        _RenderTextures(target);
        Reset();
        return true;
    }
    _Update(target);
    _SetTexture(0);
    const gal::CRenderManager* manager = target->GetRenderManager();
    const galPass pass = manager ? manager->FindPass(HStr(gid_DiffuseOpaque)) : galPass();
    if (!target->BeginBlock(pass)) {
        // Nothing of this frame's list is drawn; its storage goes back.
        _ReleaseRenderList();
        return false;
    }

    if (mCamera) {
        float width = 0.0f;
        float height = 0.0f;
        if (const sal::IDisplay* display = sal::IDisplay::GetMainDisplay()) {
            width = static_cast<float>(display->GetWidth());
            height = static_cast<float>(display->GetHeight());
        } else {
            int x = 0, y = 0;
            unsigned int w = 0, h = 0;
            float n = 0.0f, f = 0.0f;
            target->GetViewport(x, y, w, h, n, f);
            width = static_cast<float>(w);
            height = static_cast<float>(h);
        }
        GMat3x4<float> world2cam{};
        mCamera->GetWorld2Cam(world2cam);
        target->SetWorld2Cam(world2cam);
        target->SetCam2View(mCamera->GetProj());
        // 3D, then the facing texts; every pass takes its batches off the
        // list, so the 2D pass draws what is left.
        for (const std::uint32_t drawn : {kPass3D, kPassText3D}) {
            for (std::uint32_t k = 0; k < mRenderList.size();) {
                if (PassOf(mRenderList[k].mType) != drawn) {
                    ++k;
                    continue;
                }
                _DrawBatch(target, mRenderList[k], drawn);
                _RecycleRenderBatch(k);
            }
        }
        if (width > 0.0f && height > 0.0f && target->PushViewport()) {
            target->SetWorld2Cam(GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
            // Pixel (0, 0) to the top-left corner of the view, y downwards.
            target->SetCam2View(
                GMat4x4<float>{{2.0f / width, 0, 0, -1.0f, 0, -2.0f / height, 0, 1.0f, 0, 0, 1, 0, 0, 0, 0, 1}});
            while (!mRenderList.empty()) {
                _DrawBatch(target, mRenderList[0], kPass2D);
                _RecycleRenderBatch(0);
            }
            (void)target->PopViewport();
        }
    }
    target->EndBlock();
    // Without a camera nothing was drawn: the 2D batches are dropped (the 3D
    // ones never left their queues).
    _ReleaseRenderList();
    _RenderTextures(target);
    _NextFrame();
    Reset();
    return true;
}

} // namespace qor::gfx
