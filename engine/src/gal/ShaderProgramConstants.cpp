// The shader's side of linking a program: the constants a program
// description declares become entries of the shader's constant table (local
// constants) or of the render manager's global table (global constants), so
// that the program can bind its uniforms to them.
//
// Least form, until the shader module is complete: it follows the shader's
// rules for adding constants (an existing entry of the same name and type is
// kept as it is; a new one takes the description's default).
#include "gal/BakedTexture.h"
#include "gal/base/Color.h"
#include "gal/FPProgramDesc.h"
#include "gal/PPProgramDesc.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/base/TextureBase.h"
#include "gal/MatrixConstants.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gal {

namespace {

using TTextureRef = dtl::CRefPtrConst<CTextureBase>;

template <class T> T DefaultOr(const dtl::any& value, const T& fallback)
{
    const T* v = value.get<T>();
    return v ? *v : fallback;
}

// Adds (name, T) to the table when no entry of that name and type is there;
// an existing entry keeps its value. False only when memory runs out.
template <class T> bool AddUnique(CPropTable& table, const TPropName& name, const T& value)
{
    if (table.IsEmpty() && !table.MakeImp()) return false;
    return table.AddUnique(name, value, false) != CPropTableConst::INVALID_PROPERTY;
}

} // namespace

bool CShader::AddConstants(const CPPProgramDesc& program)
{
    CRenderManager* manager = mRenderAPI ? mRenderAPI->GetRenderManager() : nullptr;
    for (const CPPProgramDesc::CConstant& c : program.GetConstants()) {
        const TPropName name(c.mName.c_str());
        // Global constants live in the render manager's table; without a
        // manager there is nowhere to put them.
        if (!c.mLocal && !manager) return false;
        CPropTable& table = c.mLocal ? mConstants : manager->mGlobals;
        bool ok = true;
        switch (c.mType) {
        case Data::Texture2D:
        case Data::TextureCUBE: {
            TTextureRef texture;
            const EDefaultTexture* code = c.mDefault.get<EDefaultTexture>();
            if (code && manager) {
                if (*code == eDefaultTexture_Error)
                    texture = manager->GetErrorTexture();
                else if (*code == eDefaultTexture_White)
                    texture = manager->GetWhiteTexture();
                else if (*code == eDefaultTexture_Black)
                    texture = manager->GetBlackTexture();
            }
            ok = AddUnique(table, name, texture);
            break;
        }
        case Data::BakedTexture2D:
        case Data::BakedTextureCUBE:
            // Baked textures are declared by the shader resource itself; a
            // program may only refer to one that is already there.
            ok = c.mLocal &&
                 mConstants.Find(name, PropTypeOf<dtl::CRefPtr<CBakedTexture>>()) != CPropTableConst::INVALID_PROPERTY;
            break;
        case Data::Float: ok = AddUnique(table, name, DefaultOr(c.mDefault, 0.0f)); break;
        case Data::Vec2: break; // shaders keep no vec2 constants
        case Data::Vec3: ok = AddUnique(table, name, DefaultOr(c.mDefault, GVec3<float>(0.0f, 0.0f, 0.0f))); break;
        case Data::Vec4:
            ok = AddUnique(table, name, DefaultOr(c.mDefault, GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f)));
            break;
        case Data::Color: ok = AddUnique(table, name, DefaultOr(c.mDefault, TColor())); break;
        case Data::Mat4x4: ok = AddUnique(table, name, DefaultOr(c.mDefault, IdentityMatrix())); break;
        case Data::OpenGLMtx: ok = AddUnique(table, name, static_cast<const void*>(nullptr)); break;
        default: break; // no type: nothing to hold
        }
        if (!ok) return false;
    }
    return true;
}

bool CShader::AddConstants(const CFPProgramDesc& program)
{
    // The constants of a fixed-function description are those of the GLSL
    // program generated from it; a description that generates no program
    // (too many samplers, a slot without a stream) is refused.
    CPPProgramDesc generated;
    return generated.LoadFromFixedProgram(program) && AddConstants(generated);
}

} // namespace qor::gal
