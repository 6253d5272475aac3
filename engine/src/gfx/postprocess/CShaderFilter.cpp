/*
 * Gives shader-based filters their common life: Init loads a private shader instance and lets the
 * derived class find its parameters and read its settings, SetInput stores textures, and Draw
 * blits with that shader into the render API's current target. Draw needs the shader and the API
 * pointer that Init sets, and returns false without them. Inputs stay referenced until they are
 * replaced, released by ReleaseInputs or dropped with the filter.
 */
#include "gfx/postprocess/Filters.h"

#include "gal/RenderAPI.h"
#include "gal/Shader.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CManager.h"
#include "gfx/api/TRenderData.h"
#include "res/resFileId.h"
#include "vyn/Notify.h"
#include "vyn/io/FileSystem.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gfx {

// -1 also stands for a filter without a shader, so callers need just one test for a negative
// index.
template <class T> int CShaderFilter::FindParam(const HStr& name) const
{
    return mShader ? mShader->Find(CPropDef(name, PropTypeOf<T>())) : -1;
}

// The template body lives in this source file, so the types that other files ask for are
// instantiated here.
template int CShaderFilter::FindParam<IFilter::TTextureRef>(const HStr&) const;
template int CShaderFilter::FindParam<GVec4<float>>(const HStr&) const;

CShaderFilter::~CShaderFilter()
{
    mShader.reset();
    for (unsigned i = kMaxInputs; i-- > 0;) mInputs[i].reset();
}

bool CShaderFilter::Init(IGraphicsRoot* api, const res::CResLock* params)
{
    End();
    if (!api) {
        End();
        return false;
    }
    mAPI = api;
    const resFileId file(mShaderFile);
    CManager* manager = api->GetManager();
    vyn::io::CFileSystem* fs = manager ? manager->GetFileSystem() : nullptr;
    if (fs && fs->FileExists(vyn::io::CFileId(file))) {
        const dtl::CRefPtr<gal::CShader> shader = manager->GetShader(file);
        if (shader) {
            const dtl::CRefPtrConst<gal::CShaderInstance> instance = shader->GetInstance(CPropTable());
            if (instance) {
                const dtl::CRefPtrConst<gal::CShaderInstance> clone = instance->Clone();
                // The clone is this filter's own: nobody else sees its values.
                mShader = dtl::CRefPtr<gal::CShaderInstance>(const_cast<gal::CShaderInstance*>(clone.get()));
            }
        }
    }
    // The nested tests above fall through to this one check, so a missing manager, file, shader or
    // instance shares one report.
    if (!QOR_CHECK(mShader != nullptr, "post-process filter: no shader %s", mShaderFile)) {
        End();
        return false;
    }
    if (!QOR_CHECK(FindParams(), "post-process filter: %s lacks a parameter the filter sets", mShaderFile)) {
        mShader.reset();
        End();
        return false;
    }
    if (!ReadSettings(params)) {
        mShader.reset();
        End();
        return false;
    }
    return true;
}

bool CShaderFilter::SetInput(unsigned index, TTextureRef texture)
{
    // mInputCount, not the array size, is the limit: a filter with one input refuses index 1 even
    // if the array has room for it.
    if (index >= mInputCount) return false;
    mInputs[index] = texture;
    return true;
}

bool CShaderFilter::GetOutputParams(unsigned& width, unsigned& height, HStr& format) const
{
    const gal::CTextureBase* input = mInputs[0].get();
    if (!input) return false;
    width = input->GetWidth();
    height = input->GetHeight();
    format = input->mFormat;
    return true;
}

bool CShaderFilter::Draw(const TRenderData& data)
{
    gal::CRenderAPI* render = mAPI ? mAPI->GetRenderAPI() : nullptr;
    gal::CRenderTargetBase* target = render ? render->GetRenderTarget() : nullptr;
    if (!target || !mShader) return false;
    GMat3x4<float> identity{};
    identity(0, 0) = identity(1, 1) = identity(2, 2) = 1.0f;
    return target->Blit(*mShader, data.Params.Passes.Postprocess, nullptr, true, identity);
}

void CShaderFilter::ReleaseInputs()
{
    for (TTextureRef& input : mInputs) input.reset();
}

} // namespace qor::gfx
