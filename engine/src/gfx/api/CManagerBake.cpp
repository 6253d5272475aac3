// The manager's baked textures: the cache of baked textures by file, the
// queue of textures to draw, and the drawing of the queue once per frame.
#include <cstring>

#include "dtl/any.h"
#include "gal/BakedTexture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/TRenderData.h"
#include "res/CQDFFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "vyn/streams/CMD5.h"

namespace qor::gfx {

namespace {

// Baked textures are keyed by their file's name: two files with equal
// contents are still two targets.
vyn::THashValue<4> NameKey(const resFileId& file)
{
    const char* text = file.GetFullText();
    unsigned char digest[16];
    vyn::CMD5 md5;
    md5.AddData(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(std::strlen(text)));
    md5.GetHash(digest);
    return vyn::THashValue<4>::FromBytes(digest);
}

// At most this many objects are drawn into one baked texture.
constexpr std::uint32_t kMaxBakeObjects = 1024;

} // namespace

dtl::CRefPtr<gal::CBakedTexture> CManager::GetBakedTexture(const resFileId& file)
{
    gal::CRenderManager* rm = GetRenderManager();
    if (!rm || file.IsEmpty()) return {};
    const vyn::THashValue<4> key = NameKey(file);
    if (auto* hit = mBakedTextures.Find(key)) return hit->second;
    gal::CBakedTexture* texture = rm->CreateBakedTexture(
        HStr(file.GetFullText()), gal::TResourceLoader(this, &CManager::_GenerateBakedTextureFromRes),
        dtl::any(resFileId(file)), true);
    (void)mBakedTextures.Add(key, texture);
    return dtl::CRefPtr<gal::CBakedTexture>(texture);
}

bool CManager::_GenerateBakedTextureFromRes(gal::CResource* res, const dtl::any& arg)
{
    const resFileId* file = arg.get<resFileId>();
    if (!file || !res || !mResManager) return false;
    const res::CResRef doc(res::CResIdQDF<res::CBinRes>(mResManager, *file).Reload());
    const res::CResLock lock(doc);
    if (!lock.GetRes() || lock.IsEmpty()) return false;
    return static_cast<gal::CBakedTexture*>(res)->Init(lock);
}

void CManager::AddTexture2Bake(const dtl::CRefPtr<gal::CBakedTexture>& texture, unsigned int pass, CMaterial* material)
{
    if (!texture) return;
    CBakedTextureData* record = nullptr;
    for (CBakedTextureData& r : mBakeQueue)
        if (r.mTexture.get() == texture.get()) record = &r;
    if (!record) {
        if (!mBakeQueue.push_back(CBakedTextureData())) return;
        record = &mBakeQueue.back();
        record->mTexture = texture;
        record->mPass = pass;
    }
    if (!material) return;
    for (CMaterial* m : record->mMaterials)
        if (m == material) return;
    (void)record->mMaterials.push_back(material);
}

void CManager::ForgetMaterial(CMaterial* material)
{
    // Also from the records being drawn: a listener may let a material go.
    for (dtl::svector<CBakedTextureData>* queue : {&mBakeQueue, mBaking})
        if (queue)
            for (CBakedTextureData& r : *queue)
                for (std::uint32_t i = 0; i < r.mMaterials.size();) {
                    if (r.mMaterials[i] == material)
                        r.mMaterials.erase(r.mMaterials.begin() + i);
                    else
                        ++i;
                }
}

void CManager::RenderBakedTextures()
{
    if (mBakeQueue.empty()) return;
    // Requests made while drawing (listeners, object updates) are kept for
    // the next frame rather than changing the list being walked.
    dtl::svector<CBakedTextureData> queue;
    for (CBakedTextureData& r : mBakeQueue) (void)queue.push_back(r);
    mBakeQueue.clear();
    mBaking = &queue;

    gal::CRenderManager* rm = GetRenderManager();
    const IGraphicsRoot::TPresetEntry* preset = mAPI ? mAPI->FindPreset(HStr("Default")) : nullptr;
    gal::CRenderTargetBase* target = mAPI && mAPI->GetRenderAPI() ? mAPI->GetRenderAPI()->GetRenderTarget() : nullptr;
    for (std::uint32_t q = 0; q < queue.size(); ++q) {
        CBakedTextureData& record = queue[q];
        gal::CBakedTexture* texture = record.mTexture.get();
        const CScnObj* objects[kMaxBakeObjects];
        const CScnFrame* frames[kMaxBakeObjects];
        std::uint32_t count = 0;
        // The scene of the first object whose group is in one.
        const CSpatialMgr* spatial = nullptr;
        for (CMaterial* m : record.mMaterials) {
            const CVisual* visual = m->GetVisual();
            const CScnObj* object = visual ? visual->GetOwner() : nullptr;
            if (!object || !object->GetGroup()) continue;
            if (!spatial && object->GetGroup()->GetScene()) spatial = object->GetGroup()->GetScene()->GetSpatialMgr();
            bool listed = false;
            for (std::uint32_t i = 0; i < count && !listed; ++i) listed = objects[i] == object;
            if (!listed && count < kMaxBakeObjects) {
                // Their passes as of now: a bake may come before the
                // object's first render update.
                (void)object->GetPasses();
                frames[count] = object;
                objects[count++] = object;
            }
        }
        bool drawn = false;
        if (target && rm && texture->GetTarget() && target->PushViewport()) {
            target->SetColorTarget(texture->GetTarget());
            target->SetDepthTarget(nullptr);
            if (target->Validate()) {
                target->Clear(gal::TColor(1.f, 0.f, 0.f, 0.f), 1.f, 0u, 7u);
                // A pass index outside the list draws nothing.
                const galPass pass = rm->GetPass(record.mPass);
                if (pass.IsValid() && count > 0) {
                    if (preset && preset->second.Renderer) {
                        // The "Default" renderer with only the texture's pass.
                        TRenderData data;
                        data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(frames, count);
                        data.SpatialMgr = spatial;
                        data.Params = preset->second.Params;
                        data.Params.Passes.Opaque = pass;
                        data.Params.Passes.Blend = galPass(HStr(), -1);
                        data.Params.Passes.Test = galPass(HStr(), -1);
                        (void)preset->second.Renderer->Render(data);
                    } else if (target->BeginBlock(pass)) {
                        (void)CScnObj::Commit(objects, objects + count, pass, target, CScnObj::TKeyDelegate());
                        target->EndBlock();
                    }
                }
                ++mBakesDrawn;
                drawn = true;
            }
            target->SetColorTarget(nullptr);
            // The level below binds again at the next validation if it refuses now.
            (void)target->PopViewport();
        }
        // A texture that could not be drawn into stays not baked: shaders keep
        // drawing without it.
        if (!drawn) continue;
        texture->NotifyBaked();
        for (std::uint32_t i = 0; i < record.mMaterials.size(); ++i)
            if (const gal::CShaderInstance* instance = record.mMaterials[i]->GetInstance())
                const_cast<gal::CShaderInstance*>(instance)->_Update(true, true);
        for (std::uint32_t i = 0; i < count; ++i) const_cast<CScnObj*>(objects[i])->UpdateForRender(0, 0);
    }
    mBaking = nullptr;
}

} // namespace qor::gfx
