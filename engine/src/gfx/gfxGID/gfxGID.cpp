/*
 * Defines the global TGfxGid objects, each built from a text equal to its C++ name without the
 * gid_ prefix, and collects their addresses in one table that can be walked by index. Adding an
 * identifier takes matching changes to its definition, its table entry and kGfxGidCount. Start-up
 * code in another source file cannot rely on these objects being constructed yet, because C++
 * leaves the order of dynamic initialisation between source files open.
 */
#include "gfx/gfxGID/gfxGID.h"

namespace qor::gfx {

// The order carries no meaning; it is kept stable so listings stay comparable.
TGfxGid gid_Root("Root");
TGfxGid gid_Scene("Scene");
TGfxGid gid_Childs("Childs");
TGfxGid gid_Type("Type");
TGfxGid gid_Animatable("Animatable");
TGfxGid gid_Object("Object");
TGfxGid gid_Camera("Camera");
TGfxGid gid_Light("Light");
TGfxGid gid_Group("Group");
TGfxGid gid_Reflector("Reflector");
TGfxGid gid_Occluder("Occluder");
TGfxGid gid_Primitive("Primitive");
TGfxGid gid_Skeleton("Skeleton");
// Position, Rotation and Scale each have a plural further down, and gid_pos exists besides. They
// are separate objects of one type, so the compiler accepts any of them in place of another.
TGfxGid gid_Position("Position");
TGfxGid gid_Rotation("Rotation");
TGfxGid gid_Scale("Scale");
TGfxGid gid_Visuals("Visuals");
TGfxGid gid_BonePos("BonePos");
TGfxGid gid_BoneRot("BoneRot");
TGfxGid gid_Positions("Positions");
TGfxGid gid_Rotations("Rotations");
TGfxGid gid_Scales("Scales");
TGfxGid gid_Properties("Properties");
TGfxGid gid_Flags("Flags");
// The texts that begin with vis do not share one pattern of case: visStd, visDyn, visPS,
// visLENSFLARE. The constructor receives them exactly as typed, so copy them rather than rebuild
// them from a rule.
TGfxGid gid_visStd("visStd");
TGfxGid gid_Color("Color");
TGfxGid gid_Direction("Direction");
TGfxGid gid_Center("Center");
TGfxGid gid_Normal("Normal");
TGfxGid gid_Tangent("Tangent");
TGfxGid gid_Bitangent("Bitangent");
TGfxGid gid_Width("Width");
TGfxGid gid_Height("Height");
// Differs from gid_Properties only in its first letter. C++ names are case-sensitive, so one wrong
// letter still compiles and picks the other object.
TGfxGid gid_properties("properties");
TGfxGid gid_fov("fov");
TGfxGid gid_near("near");
TGfxGid gid_far("far");
// One of three spellings, next to gid_Aspect_ratio and gid_AspectRatio. Each has its own text, so
// replacing one by another changes the text that is used.
TGfxGid gid_aspectratio("aspectratio");
TGfxGid gid_silhouette("silhouette");
// Separate from gid_Height above, which has the capital letter in both name and text.
TGfxGid gid_height("height");
TGfxGid gid_visDyn("visDyn");
TGfxGid gid_Mesh("Mesh");
TGfxGid gid_Materials("Materials");
TGfxGid gid_ShaderParams("ShaderParams");
TGfxGid gid_ShaderType("ShaderType");
TGfxGid gid_visPS("visPS");
TGfxGid gid_sorting_type("sorting_type");
TGfxGid gid_max_particles("max_particles");
// The family has three members that are easily confused: this one, gid_Material and the plural
// gid_Materials.
TGfxGid gid_material("material");
TGfxGid gid_emitter("emitter");
TGfxGid gid_emissions_per_second("emissions_per_second");
TGfxGid gid_particles_per_emission("particles_per_emission");
// Written with a double m and a single s, unlike gid_emissions_per_second above. The text has the
// same spelling, so whatever is compared with it must use that spelling too.
TGfxGid gid_emmision_area_min("emmision_area_min");
TGfxGid gid_emmision_area_max("emmision_area_max");
TGfxGid gid_particles("particles");
TGfxGid gid_gravity("gravity");
TGfxGid gid_lifetime("lifetime");
TGfxGid gid_start_speed("start_speed");
// Lower-case partner of gid_Direction; gid_LightDir, gid_LightDirection and gid_Directional are
// further objects with texts of their own.
TGfxGid gid_direction("direction");
TGfxGid gid_values("values");
TGfxGid gid_enabled("enabled");
TGfxGid gid_alpha("alpha");
TGfxGid gid_acceleration("acceleration");
TGfxGid gid_rotation_speed("rotation_speed");
TGfxGid gid_dir_rand_x("dir_rand_x");
TGfxGid gid_dir_rand_y("dir_rand_y");
TGfxGid gid_dir_rand_z("dir_rand_z");
TGfxGid gid_size("size");
TGfxGid gid_color("color");
TGfxGid gid_visLENSFLARE("visLENSFLARE");
TGfxGid gid_texture_columns("texture_columns");
TGfxGid gid_texture_rows("texture_rows");
TGfxGid gid_flares("flares");
TGfxGid gid_pos("pos");
TGfxGid gid_texture_index("texture_index");
TGfxGid gid_Default("Default");
TGfxGid gid_NorrupRender("NorrupRender");
TGfxGid gid_Texture("Texture");
TGfxGid gid_GuiSpriteBatchObj("GuiSpriteBatchObj");
TGfxGid gid_GuiShader("GuiShader");
TGfxGid gid_FastPath("FastPath");
TGfxGid gid_Modulate("Modulate");
TGfxGid gid_BlendMode("BlendMode");
TGfxGid gid_Filter("Filter");
TGfxGid gid_DiffuseOpaque("DiffuseOpaque");
TGfxGid gid_Flat("Flat");
TGfxGid gid_Params("Params");
TGfxGid gid_Nodes("Nodes");
TGfxGid gid_Links("Links");
TGfxGid gid_dst_node("dst_node");
TGfxGid gid_dst_input("dst_input");
TGfxGid gid_src_node("src_node");
TGfxGid gid_src_output("src_output");
// Not the gid_Root that opens the table: that one has index 0, this one index 93.
TGfxGid gid_root("root");
TGfxGid gid_weights("weights");
TGfxGid gid_output_scale("output_scale");
TGfxGid gid_Diffuse("Diffuse");
TGfxGid gid_R8G8B8A8("R8G8B8A8");
TGfxGid gid_Character("Character");
TGfxGid gid_Weight("Weight");
TGfxGid gid_Name("Name");
TGfxGid gid_SpatialMgr("SpatialMgr");
TGfxGid gid_Draw_SpatialNode("Draw_SpatialNode");
TGfxGid gid_Draw_SpatialItem("Draw_SpatialItem");
TGfxGid gid_Draw_ScnObjVol("Draw_ScnObjVol");
TGfxGid gid_Draw_ScnObjSph("Draw_ScnObjSph");
TGfxGid gid_Ambient("Ambient");
TGfxGid gid_Category("Category");
TGfxGid gid_Dummy("Dummy");
TGfxGid gid_Frame("Frame");
TGfxGid gid_DebugObj("DebugObj");
TGfxGid gid_SpriteBatch("SpriteBatch");
TGfxGid gid_SceneDraw("SceneDraw");
TGfxGid gid_PostProcess("PostProcess");
TGfxGid gid_Unknown("Unknown");
// The capitalised partner of gid_enabled; both are needed as long as both texts are in use.
TGfxGid gid_Enabled("Enabled");
TGfxGid gid_File("File");
TGfxGid gid_SceneDrawParam("SceneDrawParam");
// The underscores belong to the text as well: the constructor gets "Load_Object", not "Load
// Object". Nothing here turns them into spaces for display.
TGfxGid gid_Load_Object("Load_Object");
TGfxGid gid_Remove_from_Scene("Remove_from_Scene");
TGfxGid gid_Load_Group("Load_Group");
TGfxGid gid_Clear_Scene("Clear_Scene");
TGfxGid gid_Empty_Group("Empty_Group");
TGfxGid gid_Frame_Type("Frame_Type");
TGfxGid gid_Add_Visual("Add_Visual");
// The long form beside gid_fov and gid_Fov, again with a text of its own.
TGfxGid gid_Field_of_view("Field_of_view");
TGfxGid gid_Aspect_ratio("Aspect_ratio");
TGfxGid gid_Near_plane("Near_plane");
TGfxGid gid_Far_plane("Far_plane");
TGfxGid gid_Plane("Plane");
TGfxGid gid_SubSets("SubSets");
TGfxGid gid_Shader("Shader");
TGfxGid gid_Light_Type("Light_Type");
TGfxGid gid_Directional("Directional");
TGfxGid gid_Spot("Spot");
TGfxGid gid_Point("Point");
// Has a different text from gid_ShadowCaster below, so the two cannot stand in for each other.
TGfxGid gid_Shadow_Cast("Shadow_Cast");
TGfxGid gid_Specular("Specular");
TGfxGid gid_Intensity("Intensity");
TGfxGid gid_Range_Base("Range_Base");
TGfxGid gid_Range_Max("Range_Max");
TGfxGid gid_Outer_Angle("Outer_Angle");
TGfxGid gid_Inner_Angle("Inner_Angle");
TGfxGid gid_Visible("Visible");
// The frame panel does not use this identifier for its flag entry; it has its own key, "Shadow
// caster", with a space. Changing the text here leaves that panel as it is.
TGfxGid gid_ShadowCaster("ShadowCaster");
TGfxGid gid_ShadowReceiver("ShadowReceiver");
TGfxGid gid_Obj("Obj");
TGfxGid gid_Ostrel("Ostrel");
TGfxGid gid_SpecularLevel("SpecularLevel");
TGfxGid gid_Material("Material");
TGfxGid gid_MaterialIdx("MaterialIdx");
TGfxGid gid_LightMap("LightMap");
// The doubled S sets it apart from gid_ShadowMap; it is not a second definition of the same
// identifier.
TGfxGid gid_SShadowMap("SShadowMap");
TGfxGid gid_Complete("Complete");
TGfxGid gid_Opacity("Opacity");
TGfxGid gid_Base("Base");
TGfxGid gid_Environment("Environment");
TGfxGid gid_QuelbRender("QuelbRender");
TGfxGid gid_Quelb20Render("Quelb20Render");
TGfxGid gid_ShowMipmaps("ShowMipmaps");
TGfxGid gid_None("None");
TGfxGid gid_Additive("Additive");
TGfxGid gid_AlphaBlend("AlphaBlend");
TGfxGid gid_RGBScale("RGBScale");
TGfxGid gid_Fov("Fov");
TGfxGid gid_ShadowPrj("ShadowPrj");
TGfxGid gid_ShadowMap("ShadowMap");
TGfxGid gid_ZFill("ZFill");
TGfxGid gid_SHr("SHr");
TGfxGid gid_SHg("SHg");
TGfxGid gid_SHb("SHb");
TGfxGid gid_bone("bone");
TGfxGid gid_SelfIlumScale("SelfIlumScale");
TGfxGid gid_LightDir("LightDir");
TGfxGid gid_Eye("Eye");
TGfxGid gid_DiffuseBlend("DiffuseBlend");
TGfxGid gid_DiffuseTest("DiffuseTest");
TGfxGid gid_AspectRatio("AspectRatio");
TGfxGid gid_C32U("C32U");
TGfxGid gid_C16U("C16U");
TGfxGid gid_A32F("A32F");
TGfxGid gid_OpaquePass("OpaquePass");
TGfxGid gid_BlendPass("BlendPass");
TGfxGid gid_TestPass("TestPass");
TGfxGid gid_Varnick("Varnick");
TGfxGid gid_LightDirection("LightDirection");
TGfxGid gid_GeometryTransformInstance("GeometryTransformInstance");
TGfxGid gid_UOffset("UOffset");
TGfxGid gid_VOffset("VOffset");
TGfxGid gid_Ortho("Ortho");
TGfxGid gid_ID("ID");
TGfxGid gid_SizeX("SizeX");
TGfxGid gid_SizeY("SizeY");
TGfxGid gid_SizeZ("SizeZ");
TGfxGid gid_Transforms("Transforms");
TGfxGid gid_Names("Names");
TGfxGid gid_VertexFormat("VertexFormat");
TGfxGid gid_Skl("Skl");
TGfxGid gid_Sphere("Sphere");
// Max comes before Min here and in the table, at indices 199 and 200, while the emmision_area pair
// has min first. Code going by position cannot assume one order for such pairs.
TGfxGid gid_Max("Max");
TGfxGid gid_Min("Min");
TGfxGid gid_BV("BV");
TGfxGid gid_Transform("Transform");
TGfxGid gid_gfxAPI("gfxAPI");
// From here Show and Hide alternate for World, Gui and Manager, at indices 204 to 209; the
// matching gfxWorld, gfxGui and gfxManager follow in the same order from 210.
TGfxGid gid_ShowWorld("ShowWorld");
TGfxGid gid_HideWorld("HideWorld");
TGfxGid gid_ShowGui("ShowGui");
TGfxGid gid_HideGui("HideGui");
TGfxGid gid_ShowManager("ShowManager");
TGfxGid gid_HideManager("HideManager");
TGfxGid gid_gfxWorld("gfxWorld");
TGfxGid gid_gfxGui("gfxGui");
TGfxGid gid_gfxManager("gfxManager");
TGfxGid gid_Tree("Tree");
TGfxGid gid_Left("Left");
TGfxGid gid_Load("Load");
// The last definition and the last table entry, at index 216, which makes 217 entries in all.
TGfxGid gid_Remove("Remove");

// Lists the objects in the order of their definitions, so gid_Type, defined fourth, has index 3.
// The size comes from kGfxGidCount, not from the list: one entry too many does not compile, but
// one too few does and leaves a null pointer at the end for a walk to run into. The addresses are
// constants, so the table is filled before any constructor runs, even if the objects are not yet
// built. The pointers are const; the objects behind them are not.
TGfxGid* const gGfxGids[kGfxGidCount] = {
    &gid_Root,
    &gid_Scene,
    &gid_Childs,
    &gid_Type,
    &gid_Animatable,
    &gid_Object,
    &gid_Camera,
    &gid_Light,
    &gid_Group,
    &gid_Reflector,
    &gid_Occluder,
    &gid_Primitive,
    &gid_Skeleton,
    &gid_Position,
    &gid_Rotation,
    &gid_Scale,
    &gid_Visuals,
    &gid_BonePos,
    &gid_BoneRot,
    &gid_Positions,
    &gid_Rotations,
    &gid_Scales,
    &gid_Properties,
    &gid_Flags,
    &gid_visStd,
    &gid_Color,
    &gid_Direction,
    &gid_Center,
    &gid_Normal,
    &gid_Tangent,
    &gid_Bitangent,
    &gid_Width,
    &gid_Height,
    &gid_properties,
    &gid_fov,
    &gid_near,
    &gid_far,
    &gid_aspectratio,
    &gid_silhouette,
    &gid_height,
    &gid_visDyn,
    &gid_Mesh,
    &gid_Materials,
    &gid_ShaderParams,
    &gid_ShaderType,
    &gid_visPS,
    &gid_sorting_type,
    &gid_max_particles,
    &gid_material,
    &gid_emitter,
    &gid_emissions_per_second,
    &gid_particles_per_emission,
    &gid_emmision_area_min,
    &gid_emmision_area_max,
    &gid_particles,
    &gid_gravity,
    &gid_lifetime,
    &gid_start_speed,
    &gid_direction,
    &gid_values,
    &gid_enabled,
    &gid_alpha,
    &gid_acceleration,
    &gid_rotation_speed,
    &gid_dir_rand_x,
    &gid_dir_rand_y,
    &gid_dir_rand_z,
    &gid_size,
    &gid_color,
    &gid_visLENSFLARE,
    &gid_texture_columns,
    &gid_texture_rows,
    &gid_flares,
    &gid_pos,
    &gid_texture_index,
    &gid_Default,
    &gid_NorrupRender,
    &gid_Texture,
    &gid_GuiSpriteBatchObj,
    &gid_GuiShader,
    &gid_FastPath,
    &gid_Modulate,
    &gid_BlendMode,
    &gid_Filter,
    &gid_DiffuseOpaque,
    &gid_Flat,
    &gid_Params,
    &gid_Nodes,
    &gid_Links,
    &gid_dst_node,
    &gid_dst_input,
    &gid_src_node,
    &gid_src_output,
    &gid_root,
    &gid_weights,
    &gid_output_scale,
    &gid_Diffuse,
    &gid_R8G8B8A8,
    &gid_Character,
    &gid_Weight,
    &gid_Name,
    &gid_SpatialMgr,
    &gid_Draw_SpatialNode,
    &gid_Draw_SpatialItem,
    &gid_Draw_ScnObjVol,
    &gid_Draw_ScnObjSph,
    &gid_Ambient,
    &gid_Category,
    &gid_Dummy,
    &gid_Frame,
    &gid_DebugObj,
    &gid_SpriteBatch,
    &gid_SceneDraw,
    &gid_PostProcess,
    &gid_Unknown,
    &gid_Enabled,
    &gid_File,
    &gid_SceneDrawParam,
    &gid_Load_Object,
    &gid_Remove_from_Scene,
    &gid_Load_Group,
    &gid_Clear_Scene,
    &gid_Empty_Group,
    &gid_Frame_Type,
    &gid_Add_Visual,
    &gid_Field_of_view,
    &gid_Aspect_ratio,
    &gid_Near_plane,
    &gid_Far_plane,
    &gid_Plane,
    &gid_SubSets,
    &gid_Shader,
    &gid_Light_Type,
    &gid_Directional,
    &gid_Spot,
    &gid_Point,
    &gid_Shadow_Cast,
    &gid_Specular,
    &gid_Intensity,
    &gid_Range_Base,
    &gid_Range_Max,
    &gid_Outer_Angle,
    &gid_Inner_Angle,
    &gid_Visible,
    &gid_ShadowCaster,
    &gid_ShadowReceiver,
    &gid_Obj,
    &gid_Ostrel,
    &gid_SpecularLevel,
    &gid_Material,
    &gid_MaterialIdx,
    &gid_LightMap,
    &gid_SShadowMap,
    &gid_Complete,
    &gid_Opacity,
    &gid_Base,
    &gid_Environment,
    &gid_QuelbRender,
    &gid_Quelb20Render,
    &gid_ShowMipmaps,
    &gid_None,
    &gid_Additive,
    &gid_AlphaBlend,
    &gid_RGBScale,
    &gid_Fov,
    &gid_ShadowPrj,
    &gid_ShadowMap,
    &gid_ZFill,
    &gid_SHr,
    &gid_SHg,
    &gid_SHb,
    &gid_bone,
    &gid_SelfIlumScale,
    &gid_LightDir,
    &gid_Eye,
    &gid_DiffuseBlend,
    &gid_DiffuseTest,
    &gid_AspectRatio,
    &gid_C32U,
    &gid_C16U,
    &gid_A32F,
    &gid_OpaquePass,
    &gid_BlendPass,
    &gid_TestPass,
    &gid_Varnick,
    &gid_LightDirection,
    &gid_GeometryTransformInstance,
    &gid_UOffset,
    &gid_VOffset,
    &gid_Ortho,
    &gid_ID,
    &gid_SizeX,
    &gid_SizeY,
    &gid_SizeZ,
    &gid_Transforms,
    &gid_Names,
    &gid_VertexFormat,
    &gid_Skl,
    &gid_Sphere,
    &gid_Max,
    &gid_Min,
    &gid_BV,
    &gid_Transform,
    &gid_gfxAPI,
    &gid_ShowWorld,
    &gid_HideWorld,
    &gid_ShowGui,
    &gid_HideGui,
    &gid_ShowManager,
    &gid_HideManager,
    &gid_gfxWorld,
    &gid_gfxGui,
    &gid_gfxManager,
    &gid_Tree,
    &gid_Left,
    &gid_Load,
    &gid_Remove,
};

} // namespace qor::gfx
