/*
 * Builds GPU programs from GLSL text held in string constants or from a compiled program node in a
 * resource. Each Create function goes through BuiltIn, which finds the render manager by way of
 * the shader, lets a build step fill a fresh CPPProgramDesc, and asks the manager for the program.
 * The GLSL build steps put a fragment and a vertex text into variation 0 and add a texture
 * constant where the fragment stage samples one. A missing manager or a failed build step yields a
 * null reference.
 */
#include "gal/OpenGL_ES/BuiltInPrograms.h"

#include "gal/PPProgramDesc.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "res/CResLock.h"

namespace qor::gal {

namespace {

// Vertex stage shared by the three programs: world position from the object
// matrix, clip position from the world-to-view matrix.
#define QOR_BUILTIN_VS_HEAD                                                                                            \
    "uniform mat4 g_mWorld2View;\n"                                                                                    \
    "uniform mat4 g_mObj2World;\n"                                                                                     \
    "attribute vec3 g_vPosData;\n"

// Must be pasted inside main() of a shader that starts with the head macro, whose uniforms and
// position attribute it uses. The w of 1.0 lets the translation part of the object matrix take
// effect.
#define QOR_BUILTIN_VS_POSITION                                                                                        \
    "    vec4 worldPos = g_mObj2World * vec4( g_vPosData, 1.0 );\n"                                                    \
    "    gl_Position = g_mWorld2View * worldPos;\n"

const char kSimpleVS[] = QOR_BUILTIN_VS_HEAD "attribute vec2 g_vTexUV0Data;\n"
                                             "varying vec2 vp_vT0;\n"
                                             "void main ()\n"
                                             "{\n" QOR_BUILTIN_VS_POSITION "    vp_vT0 = g_vTexUV0Data;\n"
                                             "}\n";

// Fragment shaders in GLSL ES have no default float precision, so the precision line has to come
// before the varying. vp_vT0 must keep the name and type it has in the vertex text, or the two
// stages do not link.
const char kSimpleFS[] = "precision lowp float;\n"
                         "uniform sampler2D g_sTexture;\n"
                         "varying vec2 vp_vT0;\n"
                         "void main () { gl_FragColor = texture2D( g_sTexture, vp_vT0 ); }\n";

const char kGuiVS[] = QOR_BUILTIN_VS_HEAD "attribute vec2 g_vTexUV0Data;\n"
                                          "varying vec2 vp_vT0;\n"
                                          "varying vec4 vp_vColor;\n"
                                          "attribute vec4 g_vColor0Data;\n"
                                          "void main ()\n"
                                          "{\n" QOR_BUILTIN_VS_POSITION "    vp_vT0 = g_vTexUV0Data;\n"
                                          "    vp_vColor = g_vColor0Data;\n"
                                          "}\n";

// The product is taken per component: a vertex colour of (1, 1, 1, 0.5) keeps the texel's RGB and
// halves its alpha.
const char kGuiFS[] = "precision lowp float;\n"
                      "uniform sampler2D g_sTexture;\n"
                      "varying vec4 vp_vColor;\n"
                      "varying vec2 vp_vT0;\n"
                      "void main () { gl_FragColor = vp_vColor * texture2D( g_sTexture, vp_vT0 ); }\n";

const char kFlatVS[] = QOR_BUILTIN_VS_HEAD "varying vec4 vp_vColor;\n"
                                           "attribute vec4 g_vColor0Data;\n"
                                           "void main ()\n"
                                           "{\n" QOR_BUILTIN_VS_POSITION "    vp_vColor = g_vColor0Data;\n"
                                           "}\n";

// Samples nothing, which is why BuildFlatProgramDesc adds no texture constant.
const char kFlatFS[] = "precision lowp float;\n"
                       "varying vec4 vp_vColor;\n"
                       "void main () { gl_FragColor = vp_vColor; }\n";

#undef QOR_BUILTIN_VS_HEAD
#undef QOR_BUILTIN_VS_POSITION

// The fragment text comes before the vertex text. Both are plain char pointers, so swapped
// arguments would still compile.
bool SetBase(CPPProgramDesc& desc, const char* fs, const char* vs)
{
    CPPProgramDesc::CVariation* base = desc.SetVariation(0);
    if (!base) return false;
    base->mFS = dtl::basic_string<char>(fs);
    base->mVS = dtl::basic_string<char>(vs);
    // Either string failing this test fails the whole build, and BuiltIn then never passes the
    // description to the manager.
    return base->mFS.terminated() && base->mVS.terminated();
}

// "Texture": local, Texture2D, default texture "None".
bool AddTextureConstant(CPPProgramDesc& desc)
{
    return desc.AddConstant(CPPProgramDesc::CConstant(CPPProgramDesc::HStrCS("Texture"), true, Data::Texture2D,
                                                      dtl::any(eDefaultTexture_None)));
}

// The result can be null for a shader without a render API as well as for a null shader, so
// BuiltIn tests it before use.
CRenderManager* ManagerOf(const CShader* shader)
{
    if (!shader || !shader->GetRenderAPI()) return nullptr;
    return shader->GetRenderAPI()->GetRenderManager();
}

// A template so that it takes plain functions and capturing lambdas alike. The build step receives
// a new description and returns false to give up.
template <class Build> dtl::CRefPtrConst<CProgramBase> BuiltIn(CShader* shader, Build build)
{
    CRenderManager* manager = ManagerOf(shader);
    if (!manager) return dtl::CRefPtrConst<CProgramBase>();
    CPPProgramDesc desc;
    if (!build(desc)) return dtl::CRefPtrConst<CProgramBase>();
    return manager->GetProgram(shader, desc, 0);
}

} // namespace

bool BuildSimpleProgramDesc(CPPProgramDesc& desc)
{
    return SetBase(desc, kSimpleFS, kSimpleVS) && AddTextureConstant(desc);
}
bool BuildGuiProgramDesc(CPPProgramDesc& desc) { return SetBase(desc, kGuiFS, kGuiVS) && AddTextureConstant(desc); }
bool BuildFlatProgramDesc(CPPProgramDesc& desc) { return SetBase(desc, kFlatFS, kFlatVS); }

dtl::CRefPtrConst<CProgramBase> CreateShaderSimpleProgram(CShader* shader)
{
    return BuiltIn(shader, BuildSimpleProgramDesc);
}

dtl::CRefPtrConst<CProgramBase> CreateShaderGuiProgram(CShader* shader) { return BuiltIn(shader, BuildGuiProgramDesc); }

dtl::CRefPtrConst<CProgramBase> CreateShaderFlatProgram(CShader* shader)
{
    return BuiltIn(shader, BuildFlatProgramDesc);
}

dtl::CRefPtrConst<CProgramBase> CreateProgramFromRes(CShader* shader, const res::CResLock& node)
{
    // Capturing the node by reference is enough because BuiltIn runs the lambda before it returns
    // and does not store it.
    return BuiltIn(shader, [&node](CPPProgramDesc& desc) { return desc.LoadFromCompiledProgram(node); });
}

} // namespace qor::gal
