/*
 * Defines the back end's named identifiers as global TGalGid objects, each built from the text
 * that follows gid_ in its own identifier, and lists their addresses in gGalGidTable. Definitions
 * and table run in the same order with 286 entries each, so a position in one is the position in
 * the other: gid_Format is entry 0 and gid_Programable is entry 285. A new name therefore needs a
 * definition and a table entry at matching places, with kGalGidCount raised to suit. Other code
 * can use a name directly or reach it through the table by index.
 */
#include "gal/galGID.h"

namespace qor::gal {

// Defined in one translation unit, in table order, so their construction
// order (and the reverse order of the static chain) is fixed.
TGalGid gid_Format("Format");
// Inserting a name anywhere but at the end moves the index of each name after it: one placed
// before gid_Indices would change that index from 3 to 4. Any index that was stored earlier would
// then select a different name, so appending disturbs the least.
TGalGid gid_Vertex_Arrays("Vertex_Arrays");
// The gid_ prefix keeps the identifier clear of macros such as None and Always, which the X11
// headers define. The quoted text is out of the preprocessor's reach in any case.
TGalGid gid_None("None");
TGalGid gid_Indices("Indices");
TGalGid gid_Positions("Positions");
TGalGid gid_Rotations("Rotations");
TGalGid gid_Normals("Normals");
TGalGid gid_Tangents("Tangents");
TGalGid gid_Binormals("Binormals");
// Plural, singular and numbered forms are separate names: Colors is entry 9, Color is 58 and
// Color0 is 77. They share one type, so using one in place of another still compiles.
TGalGid gid_Colors("Colors");
TGalGid gid_Textures("Textures");
TGalGid gid_Bones("Bones");
TGalGid gid_Weights("Weights");
TGalGid gid_SkinRot("SkinRot");
TGalGid gid_Subsets("Subsets");
TGalGid gid_Properties("Properties");
TGalGid gid_Skl("Skl");
TGalGid gid_Names("Names");
TGalGid gid_MtlID("MtlID");
TGalGid gid_RangeIdx("RangeIdx");
TGalGid gid_RangeVtx("RangeVtx");
TGalGid gid_Geometry("Geometry");
TGalGid gid_SkinPal("SkinPal");
TGalGid gid_Volume("Volume");
TGalGid gid_AABB("AABB");
TGalGid gid_Min("Min");
TGalGid gid_Max("Max");
TGalGid gid_Fog("Fog");
TGalGid gid_Linear("Linear");
TGalGid gid_Nearest("Nearest");
TGalGid gid_Repeat("Repeat");
TGalGid gid_Clamp("Clamp");
TGalGid gid_Mirror("Mirror");
TGalGid gid_SizeX("SizeX");
TGalGid gid_SizeY("SizeY");
TGalGid gid_SizeZ("SizeZ");
TGalGid gid_Mips("Mips");
TGalGid gid_MinFilter("MinFilter");
TGalGid gid_MagFilter("MagFilter");
TGalGid gid_WrapS("WrapS");
TGalGid gid_WrapT("WrapT");
TGalGid gid_SkinPal2Mesh("SkinPal2Mesh");
TGalGid gid_Obj2World("Obj2World");
TGalGid gid_World2View("World2View");
TGalGid gid_Cam2View("Cam2View");
TGalGid gid_Texture("Texture");
// The four numbered names are adjacent, at 46 to 49, with the unnumbered Texture just before them
// at 45. Adding a number from 0 to 3 to the index of gid_Texture0 therefore finds the matching
// name, while adding 4 would land on gid_Diffuse.
TGalGid gid_Texture0("Texture0");
TGalGid gid_Texture1("Texture1");
TGalGid gid_Texture2("Texture2");
TGalGid gid_Texture3("Texture3");
TGalGid gid_Diffuse("Diffuse");
TGalGid gid_ZFill("ZFill");
TGalGid gid_Light("Light");
TGalGid gid_Shadow("Shadow");
TGalGid gid_World2Cam("World2Cam");
TGalGid gid_BlendMode("BlendMode");
TGalGid gid_Flat("Flat");
TGalGid gid_Opacity("Opacity");
TGalGid gid_Color("Color");
TGalGid gid_RGBScale("RGBScale");
// The text is passed on letter for letter. Changing the spelling of an entry makes it a different
// name, so the same change is needed wherever that text is written out by hand.
TGalGid gid_NorrupChar("NorrupChar");
TGalGid gid_Base("Base");
TGalGid gid_Environmentmap("Environmentmap");
TGalGid gid_GuiShader("GuiShader");
TGalGid gid_FastPath("FastPath");
TGalGid gid_Modulate("Modulate");
TGalGid gid_Additive("Additive");
TGalGid gid_Burn("Burn");
TGalGid gid_AlphaBlend("AlphaBlend");
TGalGid gid_Gui("Gui");
TGalGid gid_Gui_Additive("Gui_Additive");
TGalGid gid_Quelb_Character("Quelb_Character");
TGalGid gid_Filter("Filter");
TGalGid gid_Weight("Weight");
TGalGid gid_Bone("Bone");
// The numbered pair runs downwards here: TexUV1 is entry 75 and TexUV0 is 76. Adding 1 to the
// index of gid_TexUV0 gives gid_Color0, not gid_TexUV1.
TGalGid gid_TexUV1("TexUV1");
TGalGid gid_TexUV0("TexUV0");
TGalGid gid_Color0("Color0");
TGalGid gid_BiTangent("BiTangent");
TGalGid gid_Tangent("Tangent");
TGalGid gid_Normal("Normal");
TGalGid gid_Position("Position");
TGalGid gid_Streams("Streams");
TGalGid gid_VS("VS");
TGalGid gid_FS("FS");
TGalGid gid_Passes("Passes");
TGalGid gid_Samplers("Samplers");
TGalGid gid_Float("Float");
TGalGid gid_Unsigned("Unsigned");
TGalGid gid_OpenGLMtx("OpenGLMtx");
TGalGid gid_Mat4x4("Mat4x4");
TGalGid gid_Texture2D("Texture2D");
TGalGid gid_Constants("Constants");
TGalGid gid_Semantics("Semantics");
TGalGid gid_DebugModes("DebugModes");
// The eight comparison names fill entries 95 to 102, but not in the order of the OpenGL comparison
// constants: NotEqual is fourth here and sixth there. An offset from gid_Never can't be added to
// GL_NEVER, so a mapping has to go name by name.
TGalGid gid_Never("Never");
TGalGid gid_Less("Less");
TGalGid gid_Equal("Equal");
TGalGid gid_NotEqual("NotEqual");
TGalGid gid_LEqual("LEqual");
TGalGid gid_Greater("Greater");
TGalGid gid_GEqual("GEqual");
TGalGid gid_Always("Always");
TGalGid gid_DepthFunc("DepthFunc");
TGalGid gid_DepthWrite("DepthWrite");
TGalGid gid_ColorMask("ColorMask");
TGalGid gid_Programs("Programs");
TGalGid gid_Code("Code");
TGalGid gid_Defines("Defines");
TGalGid gid_PixelModes("PixelModes");
TGalGid gid_Variations("Variations");
TGalGid gid_Variation("Variation");
TGalGid gid_Get("Get");
TGalGid gid_Set("Set");
TGalGid gid_IsNull("IsNull");
TGalGid gid_If("If");
TGalGid gid_CullFace("CullFace");
// FrontAndBack is a name of its own, at entry 119. It isn't formed from Front at 117 and Back at
// 118, and these indices can't be combined like bit flags.
TGalGid gid_Front("Front");
TGalGid gid_Back("Back");
TGalGid gid_FrontAndBack("FrontAndBack");
// Eq and NEq, at 120 and 121, are distinct from Equal and NotEqual at 97 and 98. A test against
// one pair doesn't match the other.
TGalGid gid_Eq("Eq");
TGalGid gid_NEq("NEq");
TGalGid gid_Or("Or");
TGalGid gid_And("And");
TGalGid gid_StrId("StrId");
TGalGid gid_OpaquesDiffuse("OpaquesDiffuse");
TGalGid gid_TransparentsDiffuse("TransparentsDiffuse");
TGalGid gid_Character("Character");
TGalGid gid_Skinning("Skinning");
TGalGid gid_GeoTransform("GeoTransform");
TGalGid gid_Eye("Eye");
TGalGid gid_LightDir("LightDir");
TGalGid gid_Vec3("Vec3");
TGalGid gid_Vec4("Vec4");
TGalGid gid_Mat3x4Array("Mat3x4Array");
TGalGid gid_LightPpl("LightPpl");
TGalGid gid_DiffuseOpaque("DiffuseOpaque");
TGalGid gid_DiffuseBlend("DiffuseBlend");
TGalGid gid_DiffuseShd("DiffuseShd");
TGalGid gid_Frame("Frame");
TGalGid gid_GeometryTransformInstance("GeometryTransformInstance");
TGalGid gid_Transforms("Transforms");
TGalGid gid_Sphere("Sphere");
TGalGid gid_BV("BV");
// NORMCHAR is also the beginning of NORMCHARVECS, as R5G6B5 is of R5G6B5Unordered. A search by
// text has to compare whole strings, because a comparison cut to the shorter length would confuse
// the two.
TGalGid gid_NORMCHAR("NORMCHAR");
TGalGid gid_NORMCHARVECS("NORMCHARVECS");
// From here to gid_ATC_RGB, entries 146 to 178, the names read as pixel formats. Each object is
// given only its text, so nothing in these definitions supplies a size or a channel layout.
TGalGid gid_R6G6B6A6B6I2("R6G6B6A6B6I2");
// The order within these four is irregular: RGBA4, RGB4, RGB2, RGBA2 at 147 to 150. The RGBA form
// comes one before the RGB form for 4 but one after it for 2, so no fixed offset leads from one to
// the other.
TGalGid gid_PVRTC_RGBA4("PVRTC_RGBA4");
TGalGid gid_PVRTC_RGB4("PVRTC_RGB4");
TGalGid gid_PVRTC_RGB2("PVRTC_RGB2");
TGalGid gid_PVRTC_RGBA2("PVRTC_RGBA2");
TGalGid gid_R4G4B4A4("R4G4B4A4");
TGalGid gid_R8G8B8("R8G8B8");
TGalGid gid_R8G8B8A8("R8G8B8A8");
// Five 16F names are followed by five 32F names in the same order, so matching entries are 5
// apart: RGB16F is 157 and RGB32F is 162. The Z names after them don't follow this, as Z16F and
// Z32F are neighbours at 164 and 165.
TGalGid gid_A16F("A16F");
TGalGid gid_L16F("L16F");
TGalGid gid_LA16F("LA16F");
TGalGid gid_RGB16F("RGB16F");
TGalGid gid_RGBA16F("RGBA16F");
TGalGid gid_A32F("A32F");
TGalGid gid_L32F("L32F");
TGalGid gid_LA32F("LA32F");
TGalGid gid_RGB32F("RGB32F");
TGalGid gid_RGBA32F("RGBA32F");
TGalGid gid_Z16F("Z16F");
TGalGid gid_Z32F("Z32F");
TGalGid gid_Z16U("Z16U");
TGalGid gid_Z32U("Z32U");
TGalGid gid_DXT1("DXT1");
TGalGid gid_DXT3("DXT3");
TGalGid gid_DXT5("DXT5");
TGalGid gid_RGBA82RLE565("RGBA82RLE565");
TGalGid gid_RLE565("RLE565");
TGalGid gid_LUT8("LUT8");
TGalGid gid_R5G6B5("R5G6B5");
TGalGid gid_R5G6B5Unordered("R5G6B5Unordered");
TGalGid gid_ATC_RGBA_Interpolated("ATC_RGBA_Interpolated");
TGalGid gid_ATC_RGBA_Explicit("ATC_RGBA_Explicit");
TGalGid gid_ATC_RGB("ATC_RGB");
TGalGid gid_EffectName("EffectName");
TGalGid gid_EffectID("EffectID");
TGalGid gid_HoritzontalBlur("HoritzontalBlur");
TGalGid gid_BlurLen("BlurLen");
TGalGid gid_BoxBlur("BoxBlur");
TGalGid gid_SimpleBloom("SimpleBloom");
TGalGid gid_FadeToColor("FadeToColor");
TGalGid gid_MonoColor("MonoColor");
TGalGid gid_ZoomBlur("ZoomBlur");
TGalGid gid_ID("ID");
TGalGid gid_BrightnessFX8("BrightnessFX8");
TGalGid gid_InPlaceTrick("InPlaceTrick");
TGalGid gid_BoxSide("BoxSide");
TGalGid gid_Contrast("Contrast");
TGalGid gid_Brightness("Brightness");
TGalGid gid_Tone("Tone");
TGalGid gid_NoiseStrength("NoiseStrength");
TGalGid gid_ARGB("ARGB");
TGalGid gid_AlphaSrc("AlphaSrc");
TGalGid gid_XCenter("XCenter");
TGalGid gid_YCenter("YCenter");
TGalGid gid_TailPixels("TailPixels");
TGalGid gid_Quality("Quality");
TGalGid gid_AlphaBlendFX8("AlphaBlendFX8");
// SH0 to SH8 are consecutive, at 203 to 211, so the name with number n is entry 203 + n for n from
// 0 to 8. A name inserted between them would break that relation.
TGalGid gid_SH0("SH0");
TGalGid gid_SH1("SH1");
TGalGid gid_SH2("SH2");
TGalGid gid_SH3("SH3");
TGalGid gid_SH4("SH4");
TGalGid gid_SH5("SH5");
TGalGid gid_SH6("SH6");
TGalGid gid_SH7("SH7");
TGalGid gid_SH8("SH8");
TGalGid gid_Car("Car");
TGalGid gid_Environment("Environment");
TGalGid gid_LightColor("LightColor");
TGalGid gid_LightDirection("LightDirection");
TGalGid gid_Simple("Simple");
TGalGid gid_BlendType("BlendType");
TGalGid gid_Scene("Scene");
TGalGid gid_Type("Type");
TGalGid gid_TextureCube("TextureCube");
TGalGid gid_TextureVolume("TextureVolume");
TGalGid gid_Dot3("Dot3");
TGalGid gid_Substract("Substract");
TGalGid gid_Interpolate("Interpolate");
TGalGid gid_AddSigned("AddSigned");
TGalGid gid_Add("Add");
TGalGid gid_Blend("Blend");
TGalGid gid_Decal("Decal");
TGalGid gid_Replace("Replace");
TGalGid gid_NotUsed("NotUsed");
TGalGid gid_Previous("Previous");
TGalGid gid_PrimaryColor("PrimaryColor");
TGalGid gid_Constant("Constant");
TGalGid gid_Inv("Inv");
TGalGid gid_Std("Std");
// Both numbered groups count down: Operand2 to Operand0 are entries 236 to 238, and Src2 to Src0
// are 239 to 241. The entry for number n is found by subtracting n from that of number 0, and each
// Src name lies 3 after the Operand name with the same number: Operand1 is 237 and Src1 is 240.
TGalGid gid_Operand2("Operand2");
TGalGid gid_Operand1("Operand1");
TGalGid gid_Operand0("Operand0");
TGalGid gid_Src2("Src2");
TGalGid gid_Src1("Src1");
TGalGid gid_Src0("Src0");
TGalGid gid_Operation("Operation");
TGalGid gid_LODBias("LODBias");
TGalGid gid_AlphaScale("AlphaScale");
// Red, Green, Blue and Alpha are consecutive at 245 to 248. RGB, which follows at 249, is a
// separate name rather than a group made from the first three.
TGalGid gid_Red("Red");
TGalGid gid_Green("Green");
TGalGid gid_Blue("Blue");
TGalGid gid_Alpha("Alpha");
TGalGid gid_RGB("RGB");
TGalGid gid_Combiner("Combiner");
TGalGid gid_Cache("Cache");
TGalGid gid_UOffset("UOffset");
TGalGid gid_VOffset("VOffset");
TGalGid gid_TexGen("TexGen");
TGalGid gid_StencilEnabled("StencilEnabled");
TGalGid gid_StencilMode("StencilMode");
TGalGid gid_StencilFront("StencilFront");
TGalGid gid_StencilBack("StencilBack");
TGalGid gid_StencilFail("StencilFail");
TGalGid gid_DepthFail("DepthFail");
TGalGid gid_DepthPass("DepthPass");
// Seven names run from Keep to Invert, at 262 to 268. OpenGL has an eighth stencil operation,
// replace, and the only entry with that text is gid_Replace at 229. Defining it again in this run
// would not compile.
TGalGid gid_Keep("Keep");
TGalGid gid_Zero("Zero");
TGalGid gid_Incr("Incr");
TGalGid gid_Incr_Wrap("Incr_Wrap");
TGalGid gid_Decr("Decr");
TGalGid gid_Decr_Wrap("Decr_Wrap");
TGalGid gid_Invert("Invert");
TGalGid gid_Value("Value");
TGalGid gid_Mask("Mask");
TGalGid gid_Func("Func");
TGalGid gid_AlphaRef("AlphaRef");
TGalGid gid_AlphaFunc("AlphaFunc");
TGalGid gid_AlphaEnabled("AlphaEnabled");
TGalGid gid_DebugID("DebugID");
TGalGid gid_Vertices("Vertices");
TGalGid gid_VertexFormat("VertexFormat");
TGalGid gid_HasAlpha("HasAlpha");
TGalGid gid_White("White");
TGalGid gid_Black("Black");
TGalGid gid_Error("Error");
// The capitals differ between the families: this pair ends in 2D and CUBE, while the plain names
// are Texture2D and TextureCube. Putting Baked in front of TextureCube therefore doesn't produce
// the text of gid_BakedTextureCUBE.
TGalGid gid_BakedTexture2D("BakedTexture2D");
TGalGid gid_BakedTextureCUBE("BakedTextureCUBE");
TGalGid gid_Fixed("Fixed");
// The last name, entry 285. One appended after it would take index 286 and leave the existing
// indices unchanged.
TGalGid gid_Programable("Programable");

// The entries are addresses of globals, which are constant expressions, so the table is filled
// before any dynamic initialisation runs. An object it points to may still be unconstructed if a
// static initialiser in another translation unit reads it. The compiler rejects more entries than
// kGalGidCount, but with fewer it silently fills the rest with null pointers. It doesn't check the
// order either, so a swapped or repeated entry goes unnoticed. The pointers are const, while the
// objects behind them are not.
TGalGid* const gGalGidTable[kGalGidCount] = {
    &gid_Format,
    &gid_Vertex_Arrays,
    &gid_None,
    &gid_Indices,
    &gid_Positions,
    &gid_Rotations,
    &gid_Normals,
    &gid_Tangents,
    &gid_Binormals,
    &gid_Colors,
    &gid_Textures,
    &gid_Bones,
    &gid_Weights,
    &gid_SkinRot,
    &gid_Subsets,
    &gid_Properties,
    &gid_Skl,
    &gid_Names,
    &gid_MtlID,
    &gid_RangeIdx,
    &gid_RangeVtx,
    &gid_Geometry,
    &gid_SkinPal,
    &gid_Volume,
    &gid_AABB,
    &gid_Min,
    &gid_Max,
    &gid_Fog,
    &gid_Linear,
    &gid_Nearest,
    &gid_Repeat,
    &gid_Clamp,
    &gid_Mirror,
    &gid_SizeX,
    &gid_SizeY,
    &gid_SizeZ,
    &gid_Mips,
    &gid_MinFilter,
    &gid_MagFilter,
    &gid_WrapS,
    &gid_WrapT,
    &gid_SkinPal2Mesh,
    &gid_Obj2World,
    &gid_World2View,
    &gid_Cam2View,
    &gid_Texture,
    &gid_Texture0,
    &gid_Texture1,
    &gid_Texture2,
    &gid_Texture3,
    &gid_Diffuse,
    &gid_ZFill,
    &gid_Light,
    &gid_Shadow,
    &gid_World2Cam,
    &gid_BlendMode,
    &gid_Flat,
    &gid_Opacity,
    &gid_Color,
    &gid_RGBScale,
    &gid_NorrupChar,
    &gid_Base,
    &gid_Environmentmap,
    &gid_GuiShader,
    &gid_FastPath,
    &gid_Modulate,
    &gid_Additive,
    &gid_Burn,
    &gid_AlphaBlend,
    &gid_Gui,
    &gid_Gui_Additive,
    &gid_Quelb_Character,
    &gid_Filter,
    &gid_Weight,
    &gid_Bone,
    &gid_TexUV1,
    &gid_TexUV0,
    &gid_Color0,
    &gid_BiTangent,
    &gid_Tangent,
    &gid_Normal,
    &gid_Position,
    &gid_Streams,
    &gid_VS,
    &gid_FS,
    &gid_Passes,
    &gid_Samplers,
    &gid_Float,
    &gid_Unsigned,
    &gid_OpenGLMtx,
    &gid_Mat4x4,
    &gid_Texture2D,
    &gid_Constants,
    &gid_Semantics,
    &gid_DebugModes,
    &gid_Never,
    &gid_Less,
    &gid_Equal,
    &gid_NotEqual,
    &gid_LEqual,
    &gid_Greater,
    &gid_GEqual,
    &gid_Always,
    &gid_DepthFunc,
    &gid_DepthWrite,
    &gid_ColorMask,
    &gid_Programs,
    &gid_Code,
    &gid_Defines,
    &gid_PixelModes,
    &gid_Variations,
    &gid_Variation,
    &gid_Get,
    &gid_Set,
    &gid_IsNull,
    &gid_If,
    &gid_CullFace,
    &gid_Front,
    &gid_Back,
    &gid_FrontAndBack,
    &gid_Eq,
    &gid_NEq,
    &gid_Or,
    &gid_And,
    &gid_StrId,
    &gid_OpaquesDiffuse,
    &gid_TransparentsDiffuse,
    &gid_Character,
    &gid_Skinning,
    &gid_GeoTransform,
    &gid_Eye,
    &gid_LightDir,
    &gid_Vec3,
    &gid_Vec4,
    &gid_Mat3x4Array,
    &gid_LightPpl,
    &gid_DiffuseOpaque,
    &gid_DiffuseBlend,
    &gid_DiffuseShd,
    &gid_Frame,
    &gid_GeometryTransformInstance,
    &gid_Transforms,
    &gid_Sphere,
    &gid_BV,
    &gid_NORMCHAR,
    &gid_NORMCHARVECS,
    &gid_R6G6B6A6B6I2,
    &gid_PVRTC_RGBA4,
    &gid_PVRTC_RGB4,
    &gid_PVRTC_RGB2,
    &gid_PVRTC_RGBA2,
    &gid_R4G4B4A4,
    &gid_R8G8B8,
    &gid_R8G8B8A8,
    &gid_A16F,
    &gid_L16F,
    &gid_LA16F,
    &gid_RGB16F,
    &gid_RGBA16F,
    &gid_A32F,
    &gid_L32F,
    &gid_LA32F,
    &gid_RGB32F,
    &gid_RGBA32F,
    &gid_Z16F,
    &gid_Z32F,
    &gid_Z16U,
    &gid_Z32U,
    &gid_DXT1,
    &gid_DXT3,
    &gid_DXT5,
    &gid_RGBA82RLE565,
    &gid_RLE565,
    &gid_LUT8,
    &gid_R5G6B5,
    &gid_R5G6B5Unordered,
    &gid_ATC_RGBA_Interpolated,
    &gid_ATC_RGBA_Explicit,
    &gid_ATC_RGB,
    &gid_EffectName,
    &gid_EffectID,
    &gid_HoritzontalBlur,
    &gid_BlurLen,
    &gid_BoxBlur,
    &gid_SimpleBloom,
    &gid_FadeToColor,
    &gid_MonoColor,
    &gid_ZoomBlur,
    &gid_ID,
    &gid_BrightnessFX8,
    &gid_InPlaceTrick,
    &gid_BoxSide,
    &gid_Contrast,
    &gid_Brightness,
    &gid_Tone,
    &gid_NoiseStrength,
    &gid_ARGB,
    &gid_AlphaSrc,
    &gid_XCenter,
    &gid_YCenter,
    &gid_TailPixels,
    &gid_Quality,
    &gid_AlphaBlendFX8,
    &gid_SH0,
    &gid_SH1,
    &gid_SH2,
    &gid_SH3,
    &gid_SH4,
    &gid_SH5,
    &gid_SH6,
    &gid_SH7,
    &gid_SH8,
    &gid_Car,
    &gid_Environment,
    &gid_LightColor,
    &gid_LightDirection,
    &gid_Simple,
    &gid_BlendType,
    &gid_Scene,
    &gid_Type,
    &gid_TextureCube,
    &gid_TextureVolume,
    &gid_Dot3,
    &gid_Substract,
    &gid_Interpolate,
    &gid_AddSigned,
    &gid_Add,
    &gid_Blend,
    &gid_Decal,
    &gid_Replace,
    &gid_NotUsed,
    &gid_Previous,
    &gid_PrimaryColor,
    &gid_Constant,
    &gid_Inv,
    &gid_Std,
    &gid_Operand2,
    &gid_Operand1,
    &gid_Operand0,
    &gid_Src2,
    &gid_Src1,
    &gid_Src0,
    &gid_Operation,
    &gid_LODBias,
    &gid_AlphaScale,
    &gid_Red,
    &gid_Green,
    &gid_Blue,
    &gid_Alpha,
    &gid_RGB,
    &gid_Combiner,
    &gid_Cache,
    &gid_UOffset,
    &gid_VOffset,
    &gid_TexGen,
    &gid_StencilEnabled,
    &gid_StencilMode,
    &gid_StencilFront,
    &gid_StencilBack,
    &gid_StencilFail,
    &gid_DepthFail,
    &gid_DepthPass,
    &gid_Keep,
    &gid_Zero,
    &gid_Incr,
    &gid_Incr_Wrap,
    &gid_Decr,
    &gid_Decr_Wrap,
    &gid_Invert,
    &gid_Value,
    &gid_Mask,
    &gid_Func,
    &gid_AlphaRef,
    &gid_AlphaFunc,
    &gid_AlphaEnabled,
    &gid_DebugID,
    &gid_Vertices,
    &gid_VertexFormat,
    &gid_HasAlpha,
    &gid_White,
    &gid_Black,
    &gid_Error,
    &gid_BakedTexture2D,
    &gid_BakedTextureCUBE,
    &gid_Fixed,
    &gid_Programable,
};

} // namespace qor::gal
