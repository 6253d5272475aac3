#pragma once
// The peer of bindings_bench: classes with the fields the frame and object
// binders read, registered with RTTR, and their registered properties read
// into a table of variants. RTTR's headers do not build as C++20, so the
// peer lives in a C++17 file of its own behind this header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorbench {

struct RVec3 {
    float x = 0, y = 0, z = 0;
};
struct RQuat {
    float x = 0, y = 0, z = 0, w = 1;
};
struct RVisual {
    std::string mId;
    unsigned mPolyCount = 0;
};
struct RObject {
    std::string mName;
    std::string mFrameType = "Object";
    RVec3 mPosition;
    RQuat mRotation;
    unsigned mFlags = 265;
    std::vector<RObject*> mChilds;
    bool mVisible = true, mShadowCaster = false, mShadowReceiver = false, mCullable = true, mStatic = false;
    unsigned mAlign2Camera = 0;
    std::uint8_t mLayer = 0;
    unsigned mPolyCount = 0;
    std::vector<RVisual*> mVisuals;
};

// The fields the back end's texture binders read, and a render manager's
// five pools of them.
struct RTexture {
    std::string mId;
    std::string mType = "2D";
    std::string mFormat = "R8G8B8A8";
    unsigned mMemSize = 0, mSizeX = 0, mSizeY = 0, mSizeZ = 0, mMipCount = 0;
    bool mHasAlpha = true;
};
struct RRenderManager {
    unsigned mShaderCount = 0, mTextureCount = 0, mBakedTextureCount = 0, mGeometryCount = 0, mTargetsCount = 0;
    std::vector<RTexture*> mTextures, mShaders, mGeometries, mBakedTextures, mTargets;
};
// A shader instance's parameters as fields: a real, a counter, a colour.
struct RInstance {
    float mGloss = 0.5f;
    unsigned mMode = 1;
    float mTint[4] = {1, 1, 1, 1};
};

// A list of (name, variant) pairs, as the registry fills a property table.
struct CPeerTable;
CPeerTable* NewPeerTable();
void DeletePeerTable(CPeerTable* table);

// Every registered property of the object, a list one entry per element
// keyed by the element's name, into `out` (emptied first).
void PeerRead(const RObject& object, CPeerTable& out);
std::size_t PeerSize(const CPeerTable& table);
// The manager's counts and its five lists, each element by its name; then
// every texture's own properties into `each` (emptied per texture). The
// number of values read in all.
std::size_t PeerReadManager(const RRenderManager& manager, CPeerTable& out, CPeerTable& each);
// Reads every property of the instance, then sets "Gloss" to `gloss`
// through its property.
void PeerEditInstance(RInstance& instance, CPeerTable& out, float gloss);
// The positions of the references (pointer values) and their keys, in order.
std::vector<std::pair<std::uint32_t, std::string>> PeerRefs(const CPeerTable& table);

} // namespace qorbench
