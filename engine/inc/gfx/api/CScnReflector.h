#pragma once
// A reflector: a flat rectangular mirror (the ice surface, say) for the
// render pipeline's reflections: a centre, a normal, a tangent and a
// bitangent, a width and a height, and the plane n.p + d = 0 through the
// centre. The vectors are kept as authored, neither normalised nor moved by
// the frame; the pipeline places them with the frame's world transform.
//
// Document keys under "Properties", all six required when the node has a
// reference: "Normal", "Tangent", "Bitangent", "Center" (three floats each),
// "Width" and "Height" (numbers). A node lacking one, or holding one of the
// wrong kind, refuses the reflector: a mirror of guessed size or facing
// would show wrong reflections without telling anyone.
//
// Main thread only.

#include "gfx/api/CScnFrame.h"

namespace qor::gfx {

class CScnReflector : public CScnFrame {
public:
    CScnReflector() : CScnFrame(eFrameType_Reflector, 0x109u) {}
    ~CScnReflector() override;

    // Sets the defaults (a unit-z mirror of size 0 at the origin), makes the
    // hierarchy root named rootName, links it under parent when given, runs
    // the frame initialisation and reads doc when it is not empty. False
    // when the frame was refused or doc lacks a key or holds one of the wrong
    // kind (a notice names the document).
    [[nodiscard]] bool Init(const THStr& name, const THStr& rootName, const res::CResLock& doc, CHierarchyNode* parent,
                            CWorld* world, bool skipVisuals);

    // The sphere around the rectangle (centre moved by the frame's world
    // position, rotation not applied; radius half the diagonal) on the nine
    // slab directions.
    void UpdateSpatial(bool force) override;

    // (nx, ny, nz, d) with d = -(normal . centre).
    const GVec4<float>& GetPlane() const { return mPlane; }
    const GVec3<float>& GetCenter() const { return mCenter; }
    const GVec3<float>& GetNormal() const { return mNormal; }
    const GVec3<float>& GetTangent() const { return mTangent; }
    const GVec3<float>& GetBitangent() const { return mBitangent; }
    float GetWidth() const { return mWidth; }
    float GetHeight() const { return mHeight; }

private:
    GVec4<float> mPlane{0.f, 0.f, 1.f, -0.f};
    GVec3<float> mCenter{0.f, 0.f, 0.f};
    GVec3<float> mNormal{0.f, 0.f, 1.f};
    GVec3<float> mTangent{0.f, 1.f, 0.f};
    GVec3<float> mBitangent{1.f, 0.f, 0.f};
    float mWidth = 0.f;
    float mHeight = 0.f;
};

} // namespace qor::gfx
