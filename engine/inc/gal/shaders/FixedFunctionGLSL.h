#pragma once
// The two GLSL texts that fixed-function programs are generated from. Each is
// a complete program stage driven by preprocessor switches; the generator
// (CPPProgramDesc::LoadFromFixedProgram) puts #define lines in front and
// renames the per-stage placeholder uniforms after the samplers' constants.
//
// Vertex switches:
//   T<i>_STREAM <global>      stage i's coordinates come from PosData,
//                             NormalData, TangentData, BiTangentData, T0Data
//                             or T1Data (unset: vp_vT<i> is not written)
//   T<i>_TEXGEN TEXGEN_SPHERE sphere mapping of the stream
//   UOFFSET<i>, VOFFSET<i>    add g_fUOffset<i> / g_fVOffset<i>
//   VTXCOLOR                  vp_vColor from the colour stream (else opaque white)
//   SKINNING, FOG_FUNC f      skinning palette, fog factor (variation switches)
// Fragment switches:
//   RGB<i>_OPERAND op, RGB<i>_SRC0..2 SRC_x, A<i>_OPERAND op, A<i>_SRC0..2 SRC_x
//                             stage i's combiners (both operands needed)
//   RGBSCALE<i>, ALPHASCALE<i>, LODBIAS<i>
//   ALPHA_TEST + ALPHA_FUNC f keep the fragment when (alpha f 0.5)
//   FOG                       mix with g_vFogColor by vp_fFog
// Placeholders (renamed when the sampler sets the constant): g_sTexture<i>,
// g_vConstant<i>, g_fRGBScale<i>, g_fAlphaScale<i>, g_fLODBias<i> (fragment),
// g_fUOffset<i>, g_fVOffset<i> (vertex).

namespace qor::gal {

// The vertex text; its first line is "//VS".
extern const char* const UBERSHADER_11_VS;
// The fragment text.
extern const char* const UBERSHADER_11_FS;

} // namespace qor::gal
