// The program's builds through the render manager: its stage cache and its
// global parameter table.
#include "gal/OpenGL_ES/2_0/Program.h"
#include "gal/RenderManager.h"

namespace qor::gal {

bool CProgram::Init(std::uint32_t id, CRenderManager* manager, const CPropTableConst& constants,
                    const CPPProgramDesc& desc, std::uint32_t bits)
{
    if (!manager) {
        End();
        return false;
    }
    return Build(id, manager, manager->GetProgramCache(), manager->GetGlobals(), constants, desc, bits);
}

bool CProgram::Init(std::uint32_t id, CRenderManager* /*manager*/, const CPropTableConst& /*constants*/,
                    const CFPProgramDesc& fixed)
{
    if (mMaxVertexUniformComponents == 0) mMaxVertexUniformComponents = 1024;
    End();
    CPPProgramDesc generated;
    const bool ok = generated.LoadFromFixedProgram(fixed); // not available yet: false
    mProgramID = id;
    return ok;
}

} // namespace qor::gal
