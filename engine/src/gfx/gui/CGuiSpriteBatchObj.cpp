#include "gfx/gui/CGuiSpriteBatchObj.h"

#include <algorithm>

#include "gal/Geometry.h"
#include "gal/GeometryBuffer.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/gfxGui.h"
#include "sal/display/IDisplay.h"
#include "sal/display/CReferenceResolution.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/stats.h"

namespace qor::gfx {

namespace {

using TLoader = gal::TResourceLoader;

constexpr std::uint32_t kVerticesPerSprite = 4;
constexpr std::uint32_t kIndicesPerSprite = 6;

enum EDrawStat : unsigned { kSpriteBatches, kSpriteBatchPolyCount, kSpriteBatchObjs, kDrawStats };

// Adds to a statistic of "gfx_Draw". Batches draw every frame, so the ids are
// looked up by name once and kept with the statistics manager that made them:
// under a new manager (the engine restarts the runtime core) a kept id would
// name another statistic. A failed look-up is tried again at the next use.
void AddDrawStat(EDrawStat which, int delta)
{
    if (!vyn::sStatManager) return;
    static const char* const kNames[kDrawStats] = {"SpriteBatches", "SpriteBatchPolyCount", "SpriteBatchObjs"};
    static unsigned sGeneration = 0;
    static unsigned sIds[kDrawStats] = {vyn::kStatInvalid, vyn::kStatInvalid, vyn::kStatInvalid};
    if (sGeneration != vyn::Stats_GetGeneration()) {
        for (unsigned& id : sIds) id = vyn::kStatInvalid;
        sGeneration = vyn::Stats_GetGeneration();
    }
    unsigned& id = sIds[which];
    if (id == vyn::kStatInvalid)
        id = vyn::Stats_FindOrCreate<int>(vyn::TStatName("gfx_Draw"), vyn::TStatName(kNames[which]));
    if (id != vyn::kStatInvalid) vyn::Stats_Add<int>(id, delta);
}

bool InitSpriteGeometry(gal::CResource* resource)
{
    if (!resource || resource->GetKind() != gal::eResourceGeometry) return false;
    return static_cast<gal::CGeometry*>(resource)->Init(gal::Geometry::TriangleList, CGuiSpriteBatchObj::kVertexFormat,
                                                        gal::Buffer::Dynamic);
}

// The loader a batch's geometry keeps once its batch is gone (sprites'
// shader instances may still hold the geometry at a context loss): the same
// empty geometry, without calling into the batch.
bool ReloadOrphanSpriteGeometry(gal::CResource* resource, const dtl::any&) { return InitSpriteGeometry(resource); }

// Grows v to at least n elements; the capacity grows by half again when it
// is short, so that a batch filling up over many calls copies its arrays a
// few times rather than at every call.
template <class T> bool GrowTo(dtl::svector<T>& v, std::uint32_t n)
{
    if (v.capacity() < n) {
        const std::uint32_t grown = v.capacity() + v.capacity() / 2;
        if (!v.reserve(std::max({n, grown, 8u}))) return false;
    }
    return v.size() >= n || v.resize(n);
}

} // namespace

bool CGuiSpriteBatchObj::mRenderEnabled = true;

CGuiSpriteBatchObj::CGuiSpriteBatchObj(CGui* gui, const HStr& name) : CGuiObj(name, eSpriteBatch), mGui(gui)
{
    gal::CRenderManager* manager = _RenderManager();
    if (manager) {
        const dtl::CRefPtrConst<gal::CShader>& shader = manager->GetShader(HStr(gid_GuiShader));
        if (shader) mShaderInstance = shader->GetInstance(CPropTable());
    }
    QOR_CHECK(mShaderInstance, "CGuiSpriteBatchObj - no instance of the shader \"GuiShader\": the batch draws nothing");
    if (manager) {
        mGeometry = manager->CreateGeometry(HStr(gid_GuiSpriteBatchObj),
                                            TLoader(this, &CGuiSpriteBatchObj::_CreateGeometry), dtl::any(this), true);
    }
}

CGuiSpriteBatchObj::~CGuiSpriteBatchObj()
{
    Clear();
    mFreeSprites.clear();
    // Sprites nobody holds go now; held ones are orphaned and free
    // themselves at their last release.
    for (CGuiSprite* sprite : mMade) {
        if (sprite->GetRefCount() == 0)
            vyn::mem::Delete(sprite);
        else
            sprite->Orphan();
    }
    mMade.clear();
    mShaderInstance.reset();
    if (mGeometry && mGeometry->GetLoader() == TLoader(this, &CGuiSpriteBatchObj::_CreateGeometry)) {
        mGeometry->SetLoader(
            dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &ReloadOrphanSpriteGeometry>(), dtl::any());
    }
    mGeometry.reset();
}

gal::CRenderManager* CGuiSpriteBatchObj::_RenderManager() const
{
    const IGraphicsRoot* api = mGui ? mGui->GetAPI() : nullptr;
    const gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    return render ? render->mRenderManager : nullptr;
}

bool CGuiSpriteBatchObj::_CreateGeometry(gal::CResource* resource, const dtl::any& /*argument*/)
{
    if (mGeometry && resource != mGeometry.get()) return false;
    return InitSpriteGeometry(resource);
}

CGuiSprite* CGuiSpriteBatchObj::CreateSprite()
{
    if (mPending) {
        // Only the kept entry holds it: it is the top of the free list.
        if (mPending->GetRefCount() == 1) return mPending;
        _Settle();
    }
    if (!mFreeSprites.empty()) {
        CGuiSprite* sprite = mFreeSprites.back();
        mFreeSprites.pop_back();
        return sprite;
    }
    const std::uint32_t first = mVertices.size();
    if (first / kVerticesPerSprite >= kMaxSprites) {
        QOR_CHECK(false, "CGuiSpriteBatchObj::CreateSprite - the batch has made all the sprites it can number");
        return nullptr;
    }
    CGuiSprite* sprite = vyn::mem::New<CGuiSprite>();
    if (!sprite) return nullptr;
    if (!GrowTo(mVertices, first + kVerticesPerSprite) || !mMade.push_back(sprite)) {
        (void)mVertices.resize(first);
        vyn::mem::Delete(sprite);
        return nullptr;
    }
    (void)sprite->Init(this, mGeometry, mShaderInstance, first);
    return sprite;
}

void CGuiSpriteBatchObj::FreeSprite(CGuiSprite* sprite)
{
    if (!sprite) return;
    if (mPending) _Settle();
    // Without room on the free list the sprite stays unused until the batch
    // goes, which frees every sprite nobody holds.
    (void)mFreeSprites.push_back(sprite);
}

void CGuiSpriteBatchObj::Add(CGuiSprite* sprite, bool filter)
{
    if (!sprite || sprite->GetBatch() != this) return;
    if (mPending) {
        if (sprite == mPending && sprite->GetRefCount() > 1) {
            // Held by the caller and first on the emptied list: its entry
            // and its indices are still in place.
            mPending = nullptr;
            sprite->SetMode(mBlendMode, mModulate, filter);
            return;
        }
        _Settle();
    }
    const std::uint32_t end = (mSprites.size() + 1) * kIndicesPerSprite;
    if (!GrowTo(mIndices, end)) return;
    if (!mSprites.push_back(dtl::CRefPtr<CGuiSprite>(sprite))) {
        (void)mIndices.resize(end - kIndicesPerSprite);
        return;
    }
    sprite->SetMode(mBlendMode, mModulate, filter);
    (void)mIndices.resize(end);
    GuiQuadIndices(mIndices.data() + (end - kIndicesPerSprite), static_cast<std::uint16_t>(sprite->GetFirstVertex()));
}

void CGuiSpriteBatchObj::Clear()
{
    if (mPending) _Settle();
    // Keeps the capacity: the list is filled again next frame.
    ReleaseSprites();
    (void)mIndices.resize(0);
    mBlendMode = 0;
    mModulate = false;
}

void CGuiSpriteBatchObj::ReleaseSprites()
{
    // The last first: the free list then hands the sprites out again in the
    // order they were drawn, so a redraw of the same content finds each
    // sprite already holding its texture and mode, and its shader instance
    // has nothing to look up again.
    while (!mSprites.empty()) mSprites.pop_back();
}

void CGuiSpriteBatchObj::Rewind()
{
    if (mPending) _Settle();
    if (mSprites.size() == 1 && mIndices.size() == kIndicesPerSprite) {
        mPending = mSprites[0].get();
        mBlendMode = 0;
        mModulate = false;
        return;
    }
    Clear();
}

void CGuiSpriteBatchObj::_Settle()
{
    // Cleared first: the release below may come back through FreeSprite.
    mPending = nullptr;
    ReleaseSprites();
    (void)mIndices.resize(0);
}

void CGuiSpriteBatchObj::SetMode(EBlendMode mode, bool modulate)
{
    mBlendMode = mode;
    mModulate = modulate;
}

bool CGuiSpriteBatchObj::_ScreenSize(gal::CRenderTargetBase* target, float& width, float& height) const
{
    if (mUseDisplayResolution) {
        // The display the target's render API draws on, else the viewport.
        const gal::CRenderAPI* api = target ? target->GetRenderAPI() : nullptr;
        if (const sal::IDisplay* display = api ? api->GetDisplay() : nullptr) {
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
    } else if (const sal::CReferenceResolution* reference = mGui ? mGui->GetReferenceResolution() : nullptr) {
        if (reference->mEnabled) {
            // The exact size, not the truncated one: with one scale for both
            // axes a fraction lost here would stretch the picture a little.
            const GVec2<float> layout = reference->GetLayoutSize();
            width = layout.x;
            height = layout.y;
        } else {
            width = static_cast<float>(static_cast<int>(reference->GetDisplayWidth()));
            height = static_cast<float>(static_cast<int>(reference->GetDisplayHeight()));
        }
    } else {
        // No reference: the oriented frame of the display drawn on.
        const gal::CRenderAPI* api = target ? target->GetRenderAPI() : nullptr;
        const sal::IDisplay* display = api ? api->GetDisplay() : nullptr;
        width = display ? static_cast<float>(display->GetOrientedWidth()) : 0.0f;
        height = display ? static_cast<float>(display->GetOrientedHeight()) : 0.0f;
    }
    return width > 0.0f && height > 0.0f;
}

bool CGuiSpriteBatchObj::_Upload()
{
    gal::CGeometry* geometry = mGeometry.get();
    if (geometry->GetSubSetCount() == 0 &&
        geometry->AddSubSet(HStr(), dtl::TStrideConstIterator<unsigned char>()) == gal::CGeometry::kNoSubSet)
        return false;
    // Fits: CreateSprite stops at kMaxSprites.
    const auto vertexCount = static_cast<std::uint16_t>(mVertices.size());
    if (!geometry->ResizeSubset(0, vertexCount, mIndices.size())) return false;

    // A refused lock leaves the previous contents to draw.
    if (!geometry->Lock(gal::Buffer::kWrite, gal::CGeometry::kWholeRange)) return true;
    const gal::CGeometryData* data = geometry->GetBuffer() ? geometry->GetBuffer()->GetData() : nullptr;
    const gal::CGeometryBuffer::TRange* range = geometry->GetRange();
    if (data && range) {
        dtl::TStrideIterator<std::uint16_t> index(data->GetStream(gal::Geometry::Index));
        dtl::TStrideIterator<GVec3<float>> position(data->GetStream(gal::Geometry::Position));
        dtl::TStrideIterator<GVec4<unsigned char>> color(data->GetStream(gal::Geometry::Color0));
        dtl::TStrideIterator<GVec2<float>> uv(data->GetStream(gal::Geometry::TexUV0));
        // Indices in the locked view count from the start of the buffer.
        const std::uint16_t base = range->mFirstVertex;
        for (std::uint32_t i = 0; i < mIndices.size(); ++i) index[i] = static_cast<std::uint16_t>(base + mIndices[i]);
        for (std::uint32_t v = 0; v < mVertices.size(); ++v) {
            const TVertex& vertex = mVertices[v];
            position[v] = vertex.mPosition;
            color[v] = vertex.mColor;
            uv[v] = vertex.mUV;
        }
    }
    // The lock above succeeded, so the geometry has a buffer to unlock.
    (void)geometry->Unlock(false);
    return true;
}

void CGuiSpriteBatchObj::_DrawRuns(gal::CRenderTargetBase* target)
{
    const auto pass = static_cast<std::uint32_t>(mPass.mIndex);
    const gal::CGeometryBuffer::TRange* range = mGeometry->GetRange();
    // Triangle numbers count from the start of the buffer's index store.
    const std::uint32_t firstTriangle = range ? range->mFirstIndex / 3 : 0;
    const std::uint32_t count = mSprites.size();
    const gal::CShaderInstance::TPassIDs none(gal::CShaderInstance::kNoID, gal::CShaderInstance::kNoID);
    for (std::uint32_t k = 0; k < count;) {
        const gal::CShaderInstance* instance = mSprites[k]->GetShaderInstance();
        const gal::CShaderInstance::TPassIDs ids = instance ? instance->GetPassIDs(pass) : none;
        std::uint32_t end = k + 1;
        while (end < count) {
            const gal::CShaderInstance* next = mSprites[end]->GetShaderInstance();
            const gal::CShaderInstance::TPassIDs nextIds = next ? next->GetPassIDs(pass) : none;
            if (!(nextIds.first == ids.first && nextIds.second == ids.second)) break;
            ++end;
        }
        const bool drawn =
            instance && pass < gal::CShaderInstance::kMaxPasses && ((instance->GetPassMask() >> pass) & 1u);
        if (drawn) {
            target->Commit(*instance, GVec2<unsigned int>(firstTriangle + 2 * k, firstTriangle + 2 * end), nullptr);
        }
        AddDrawStat(kSpriteBatches, 1);
        k = end;
    }
    AddDrawStat(kSpriteBatchPolyCount, static_cast<int>(2 * count));
}

bool CGuiSpriteBatchObj::Render(gal::CRenderTargetBase* target)
{
    if (mPending) _Settle();
    if (!mRenderEnabled || mSprites.empty()) return true;
    if (!target || !mGeometry || !mShaderInstance) return false;
    if (mPass.mIndex == -1) {
        if (const gal::CRenderManager* manager = target->GetRenderManager())
            mPass = manager->FindPass(HStr(gid_DiffuseOpaque));
        if (mPass.mIndex == -1) return false;
    }
    if (!target->BeginBlock(mPass)) return false;
    float width = 0.0f;
    float height = 0.0f;
    if (!_Upload() || !_ScreenSize(target, width, height) || !target->PushViewport()) {
        target->EndBlock();
        return false;
    }

    target->SetWorld2Cam(GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
    // Screen (0, 0) to the top-left corner of the view, (W, H) to its
    // bottom-right: y grows downwards on the screen and upwards in the view.
    target->SetCam2View(
        GMat4x4<float>{{2.0f / width, 0, 0, -1.0f, 0, -2.0f / height, 0, 1.0f, 0, 0, 1, 0, 0, 0, 0, 1}});
    AddDrawStat(kSpriteBatchObjs, 1);
    _DrawRuns(target);
    target->EndBlock();
    // The level below binds again at the next validation if it refuses now.
    (void)target->PopViewport();
    return true;
}

} // namespace qor::gfx

namespace qor {

gfxGuiSpriteBatchObj gfxGui::CreateSpriteBatchObj(const HashString& name) const
{
    if (!mObject) return {};
    return gfxGuiSpriteBatchObj(vyn::mem::New<gfx::CGuiSpriteBatchObj>(mObject, name));
}

} // namespace qor
