/*
 * Defines the namespace-level identifier objects for the animation vocabulary, each built from the
 * same text as its symbol without the gid_ prefix. There is no logic here: other code refers to
 * the objects by symbol, and the text is what each one is constructed from. Within this source the
 * objects are constructed from top to bottom, but C++ fixes no such order against dynamically
 * initialized globals of other sources, so another global's constructor should not count on them.
 */
#include "anm/util/anmGID.h"

namespace qor::anm {

// Declaration order is kept stable: tools list the vocabulary in this order.
TAnmGid gid_Fov("Fov");
TAnmGid gid_AspectRatio("AspectRatio");
TAnmGid gid_Direction("Direction");
TAnmGid gid_Scene("Scene");
TAnmGid gid_Properties("Properties");
TAnmGid gid_Color("Color");
TAnmGid gid_Animcontroller("Animcontroller");
// Case is part of the text handed over: this name and a few others start in lower case.
TAnmGid gid_duration("duration");
TAnmGid gid_framerate("framerate");
TAnmGid gid_Type("Type");
TAnmGid gid_Version("Version");
TAnmGid gid_QuantizedBits("QuantizedBits");
TAnmGid gid_QuantizedRadix("QuantizedRadix");
TAnmGid gid_FirstHuffmanLevel("FirstHuffmanLevel");
TAnmGid gid_HuffSize("HuffSize");
TAnmGid gid_HuffCode("HuffCode");
TAnmGid gid_CompressChannels("CompressChannels");
TAnmGid gid_RawFloatSample("RawFloatSample");
TAnmGid gid_RawFixedSample("RawFixedSample");
TAnmGid gid_WaveletSample("WaveletSample");
TAnmGid gid_Positions("Positions");
TAnmGid gid_BonePos("BonePos");
TAnmGid gid_Rotations("Rotations");
TAnmGid gid_BoneRot("BoneRot");
TAnmGid gid_Scales("Scales");
TAnmGid gid_SHr("SHr");
TAnmGid gid_SHg("SHg");
TAnmGid gid_SHb("SHb");
TAnmGid gid_AnmStatic("AnmStatic");
TAnmGid gid_AnmData("AnmData");
TAnmGid gid_NodeId("NodeId");
TAnmGid gid_AnmHeader("AnmHeader");
TAnmGid gid_TreeSize("TreeSize");
TAnmGid gid_ParentId("ParentId");
TAnmGid gid_Offset("Offset");
TAnmGid gid_Static("Static");
TAnmGid gid_NumAproximations("NumAproximations");
TAnmGid gid_Data("Data");
TAnmGid gid_Sinc("Sinc");
TAnmGid gid_AnmProperties("AnmProperties");
TAnmGid gid_float("float");
TAnmGid gid_Vec3ub("Vec3ub");
TAnmGid gid_Vec3f("Vec3f");
TAnmGid gid_Mat4x4f("Mat4x4f");
TAnmGid gid_Pose("Pose");
TAnmGid gid_Character("Character");
TAnmGid gid_Skeleton("Skeleton");
TAnmGid gid_Root("Root");

} // namespace qor::anm
