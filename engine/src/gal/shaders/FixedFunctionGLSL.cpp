// The GLSL texts of fixed-function programs. Names follow the engine's bind
// rules: attributes "g_v<stream>Data", semantic matrices "g_m<semantic>",
// constant uniforms by type prefix, private varyings "vp_".
#include "gal/shaders/FixedFunctionGLSL.h"

namespace qor::gal {

// Holds the GLSL vertex and fragment texts that turn one or two texture stages into a program. The
// #define lines put in front choose which blocks compile: a stage's coordinates are written only
// if its T0_STREAM or T1_STREAM is defined, and the offsets, vertex colour and fog have switches
// of their own. The vertex text hands coordinates, colour and a fog factor to the fragment text
// through the vp_ varyings, so both must declare these alike. The generator edits the texts by
// string replacement, so placeholder names must match its table, and each uniform needs its own
// line for repeats to be dropped.
const char* const UBERSHADER_11_VS = R"(//VS
#define TEXGEN_NONE 0
#define TEXGEN_SPHERE 1
#ifndef T0_TEXGEN
#define T0_TEXGEN TEXGEN_NONE
#endif
#ifndef T1_TEXGEN
#define T1_TEXGEN TEXGEN_NONE
#endif

#define FOG_EXP( d, c, s, e ) exp( - d * c )
#define FOG_EXP2( d, c, s, e ) exp( - SQ( d * c ) )
#define FOG_LINEAR( d, c, s, e ) ( e - c ) / ( e - s )
#define SQ( x ) x * x

uniform mat4 g_mWorld2View;
uniform mat4 g_mObj2World;
uniform mat4 g_mWorld2Cam;

uniform float g_fUOffset0;
uniform float g_fVOffset0;
attribute vec2 g_vTexUV0Data;
varying vec2 vp_vT0;

uniform float g_fUOffset1;
uniform float g_fVOffset1;
attribute vec2 g_vTexUV1Data;
varying vec2 vp_vT1;

uniform float g_fFogStart;
uniform float g_fFogEnd;
uniform float g_fFogDensity;
varying float vp_fFog;

attribute vec3 g_vPosData;
attribute vec3 g_vNormalData;
attribute vec3 g_vBiTangentData;
attribute vec3 g_vTangentData;

varying vec4 vp_vColor;
attribute vec4 g_vColor0Data;

// The raw position is read where a stage asks for it, never copied: a
// program whose stages do not read it places it only by the object matrix,
// and the draw batcher can then merge its ordered draws.
#define PosData g_vPosData
vec3 NormalData;
vec3 TangentData;
vec3 BiTangentData;
vec3 T0Data;
vec3 T1Data;

#ifdef SKINNING
uniform mat4 g_mSkinPal[32];
attribute vec4 g_vBones;
attribute vec4 g_vWeights;
#endif

void main()
{
#ifdef SKINNING
    ivec4 bones = ivec4( g_vBones );
    mat4 obj2World = g_mObj2World * ( g_mSkinPal[bones.x] * g_vWeights.x + g_mSkinPal[bones.y] * g_vWeights.y +
                                      g_mSkinPal[bones.z] * g_vWeights.z + g_mSkinPal[bones.w] * g_vWeights.w );
    vec4 worldPos = obj2World * vec4( g_vPosData, 1.0 );
#else
    vec4 worldPos = g_mObj2World * vec4( g_vPosData, 1.0 );
#endif
    gl_Position = g_mWorld2View * worldPos;

    T0Data = vec3( g_vTexUV0Data, 1.0 );
    T1Data = vec3( g_vTexUV1Data, 1.0 );
    NormalData = g_vNormalData;
    TangentData = g_vTangentData;
    BiTangentData = g_vBiTangentData;

    // Only sphere mapping turns directions by the object's rotation.
#if T0_TEXGEN == TEXGEN_SPHERE || T1_TEXGEN == TEXGEN_SPHERE
#ifdef SKINNING
    mat3 obj2WorldRot = mat3( obj2World[0].xyz, obj2World[1].xyz, obj2World[2].xyz );
#else
    mat3 obj2WorldRot = mat3( g_mObj2World[0].xyz, g_mObj2World[1].xyz, g_mObj2World[2].xyz );
#endif
#endif
    mat3 world2CamRot = mat3( g_mWorld2Cam[0].xyz, g_mWorld2Cam[1].xyz, g_mWorld2Cam[2].xyz );

#ifdef T0_STREAM
    {
        vec3 src0 = T0_STREAM;
#if T0_TEXGEN == TEXGEN_SPHERE
        vp_vT0 = ( world2CamRot * ( obj2WorldRot * src0 ) ).xy * 0.5 + 0.5;
#else
        vp_vT0 = src0.xy;
#endif
#ifdef UOFFSET0
        vp_vT0.x += g_fUOffset0;
#endif
#ifdef VOFFSET0
        vp_vT0.y += g_fVOffset0;
#endif
    }
#endif

#ifdef T1_STREAM
    {
        vec3 src1 = T1_STREAM;
#if T1_TEXGEN == TEXGEN_SPHERE
        vp_vT1 = ( world2CamRot * ( obj2WorldRot * src1 ) ).xy * 0.5 + 0.5;
#else
        vp_vT1 = src1.xy;
#endif
#ifdef UOFFSET1
        vp_vT1.x += g_fUOffset1;
#endif
#ifdef VOFFSET1
        vp_vT1.y += g_fVOffset1;
#endif
    }
#endif

#ifdef VTXCOLOR
    vp_vColor = g_vColor0Data;
#else
    // No stage asked for the vertex colour: the primary colour is opaque
    // white, as the fixed-function pipeline's current colour starts.
    vp_vColor = vec4( 1.0 );
#endif

#ifdef FOG_FUNC
    {
        vec4 camPos = g_mWorld2Cam * worldPos;
        float c = length( camPos.xyz / camPos.w );
        vp_fFog = clamp( FOG_FUNC( g_fFogDensity, c, g_fFogStart, g_fFogEnd ), 0.0, 1.0 );
    }
#else
    vp_fFog = 1.0;
#endif
}
)";

const char* const UBERSHADER_11_FS = R"(#define REPLACE( aSrc0, aSrc1, aSrc2 ) aSrc0
#define MODULATE( aSrc0, aSrc1, aSrc2 ) aSrc0 * aSrc1
#define DECAL( aSrc0, aSrc1, aSrc2 ) aSrc0
#define BLEND( aSrc0, aSrc1, aSrc2 ) ( aSrc1 * ( 1.0 - aSrc0 ) + aSrc2 * aSrc0 )
#define ADD( aSrc0, aSrc1, aSrc2 ) aSrc0 + aSrc1
#define ADDSIGNED( aSrc0, aSrc1, aSrc2 ) aSrc0 + aSrc1 - 0.5
#define INTERPOLATE( aSrc0, aSrc1, aSrc2 ) aSrc0 * aSrc2 + aSrc1*(1.0-aSrc2)
#define SUBSTRACT( aSrc0, aSrc1, aSrc2 ) aSrc0 - aSrc1
#define DOT3( aSrc0, aSrc1, aSrc2 ) vec3( dot( aSrc0 - 0.5, aSrc1 - 0.5 ) )

#define NEVER( a0, a1 ) false
#define LESS( a0, a1 ) a0 < a1
#define EQUAL( a0, a1 ) a0 == a1
#define NOTEQUAL( a0, a1 ) a0 != a1
#define LEQUAL( a0, a1 ) a0 <= a1
#define GREATER( a0, a1 ) a0 > a1
#define GEQUAL( a0, a1 ) a0 >= a1
#define ALWAYS( a0, a1 ) true

precision lowp float;

varying vec2 vp_vT0;
uniform sampler2D g_sTexture0;
uniform vec4 g_vConstant0;
uniform float g_fRGBScale0;
uniform float g_fAlphaScale0;
uniform float g_fLODBias0;

varying vec2 vp_vT1;
uniform sampler2D g_sTexture1;
uniform vec4 g_vConstant1;
uniform float g_fRGBScale1;
uniform float g_fAlphaScale1;
uniform float g_fLODBias1;

varying vec4 vp_vColor;
varying float vp_fFog;
#ifdef FOG
uniform vec4 g_vFogColor;
#endif

void main()
{
    vec4 dummy    = vec4(0.5);
    vec4 previous = dummy;

#define SRC_NONE dummy
#define SRC_VTXCOLOR vp_vColor
#define SRC_PREVIOUS vp_vColor
#define SRC_CONSTANT g_vConstant0
#define SRC_TEXTURE texture2D( g_sTexture0, vp_vT0 )
#if defined( RGB0_OPERAND ) && defined( A0_OPERAND )
    {
        vec3 rgb0 = ( RGB0_SRC0 ).rgb;
        vec3 rgb1 = ( RGB0_SRC1 ).rgb;
        vec3 rgb2 = ( RGB0_SRC2 ).rgb;
        float a0 = ( A0_SRC0 ).a;
        float a1 = ( A0_SRC1 ).a;
        float a2 = ( A0_SRC2 ).a;
        previous.rgb = RGB0_OPERAND( rgb0, rgb1, rgb2 );
        previous.a = A0_OPERAND( a0, a1, a2 );
#ifdef RGBSCALE0
        previous.rgb *= g_fRGBScale0;
#endif
#ifdef ALPHASCALE0
        previous.a *= g_fAlphaScale0;
#endif
    }
#endif

#undef SRC_PREVIOUS
#undef SRC_CONSTANT
#undef SRC_TEXTURE
#define SRC_PREVIOUS previous
#define SRC_CONSTANT g_vConstant1
#define SRC_TEXTURE texture2D( g_sTexture1, vp_vT1 )
#if defined( RGB1_OPERAND ) && defined( A1_OPERAND )
    {
        vec3 rgb0 = ( RGB1_SRC0 ).rgb;
        vec3 rgb1 = ( RGB1_SRC1 ).rgb;
        vec3 rgb2 = ( RGB1_SRC2 ).rgb;
        float a0 = ( A1_SRC0 ).a;
        float a1 = ( A1_SRC1 ).a;
        float a2 = ( A1_SRC2 ).a;
        previous.rgb = RGB1_OPERAND( rgb0, rgb1, rgb2 );
        previous.a = A1_OPERAND( a0, a1, a2 );
#ifdef RGBSCALE1
        previous.rgb *= g_fRGBScale1;
#endif
#ifdef ALPHASCALE1
        previous.a *= g_fAlphaScale1;
#endif
    }
#endif

#ifdef ALPHA_TEST
    // The fragment stays when its alpha passes the function against the
    // reference, as the fixed-function alpha test does.
    if ( !( ALPHA_FUNC( previous.a, 0.5 ) ) ) discard;
#endif

#ifdef FOG
    gl_FragColor = vec4( mix( g_vFogColor.rgb, previous.rgb, vp_fFog ), previous.a );
#else
    gl_FragColor = previous;
#endif
}
)";

} // namespace qor::gal
