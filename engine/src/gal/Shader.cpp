// Shader: the part the render manager needs (number, pool storage). The
// shader module completes it.
#include "gal/Shader.h"

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"

namespace qor::gal {

CShader::CShader(const HStr& name, std::uint32_t id, CRenderAPI* api)
    : CResource(name, api, eResourceShader), mID(id)
{
}

CShader::~CShader() = default;

void CShader::DeleteMe()
{
    CRenderManager* manager = mRenderAPI ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager) manager->DeleteShader(this);
}

} // namespace qor::gal
