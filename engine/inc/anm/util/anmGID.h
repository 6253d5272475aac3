#pragma once
// The animation module's key vocabulary: every key through which the module
// reads animation documents and head files, and names property types and
// channels. Case-insensitive interned names, usable from static
// initialisation on (they resolve when the string manager starts).

#include "vyn/strings/HashString.h"

namespace qor::anm {

using TAnmGid = vyn::StaticHashString<vyn::CHStrMgrNS>;

extern TAnmGid gid_Fov;
extern TAnmGid gid_AspectRatio;
extern TAnmGid gid_Direction;
extern TAnmGid gid_Scene;
extern TAnmGid gid_Properties;
extern TAnmGid gid_Color;
extern TAnmGid gid_Animcontroller;
extern TAnmGid gid_duration;
extern TAnmGid gid_framerate;
extern TAnmGid gid_Type;
extern TAnmGid gid_Version;
extern TAnmGid gid_QuantizedBits;
extern TAnmGid gid_QuantizedRadix;
extern TAnmGid gid_FirstHuffmanLevel;
extern TAnmGid gid_HuffSize;
extern TAnmGid gid_HuffCode;
extern TAnmGid gid_CompressChannels;
extern TAnmGid gid_RawFloatSample;
extern TAnmGid gid_RawFixedSample;
extern TAnmGid gid_WaveletSample;
extern TAnmGid gid_Positions;
extern TAnmGid gid_BonePos;
extern TAnmGid gid_Rotations;
extern TAnmGid gid_BoneRot;
extern TAnmGid gid_Scales;
extern TAnmGid gid_SHr;
extern TAnmGid gid_SHg;
extern TAnmGid gid_SHb;
extern TAnmGid gid_AnmStatic;
extern TAnmGid gid_AnmData;
extern TAnmGid gid_NodeId;
extern TAnmGid gid_AnmHeader;
extern TAnmGid gid_TreeSize;
extern TAnmGid gid_ParentId;
extern TAnmGid gid_Offset;
extern TAnmGid gid_Static;
extern TAnmGid gid_NumAproximations;
extern TAnmGid gid_Data;
extern TAnmGid gid_Sinc;
extern TAnmGid gid_AnmProperties;
extern TAnmGid gid_float;
extern TAnmGid gid_Vec3ub;
extern TAnmGid gid_Vec3f;
extern TAnmGid gid_Mat4x4f;
extern TAnmGid gid_Pose;
extern TAnmGid gid_Character;
extern TAnmGid gid_Skeleton;
extern TAnmGid gid_Root;

} // namespace qor::anm
