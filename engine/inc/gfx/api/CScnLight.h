#pragma once
// A light: the colours, intensity, ranges, direction and cone angles the
// render pipeline binds. Its position is its frame's world position. In the
// spatial index it is filed under a sphere: unbounded for a directional
// light, of radius "range max" for spot and point lights (a spot light
// therefore gets the whole sphere, not its cone), the origin alone for an
// unknown type.
//
// Document keys under "Properties": "Direction" (three floats; absent: the
// frame's world rotation applied to (0, 0, -1)) and "Color" (three floats,
// the diffuse colour, alpha 1). A present key of the wrong kind refuses the
// light. No other key is read.
//
// Main thread only.

#include "gal/base/Color.h"
#include "gfx/api/CScnFrame.h"

namespace qor::gfx {

enum ELightType : std::uint32_t {
    eLightType_Directional = 0,
    eLightType_Spot = 1,
    eLightType_Point = 2,
};

class CScnLight : public CScnFrame {
public:
    CScnLight() : CScnFrame(eFrameType_Light, 0) {}
    ~CScnLight() override;

    // Makes the hierarchy root named rootName, links it under parent when
    // given, runs the frame initialisation, adds visible and enabled to the
    // frame flags and reads doc's "Properties" when doc is not empty. False
    // without world, when the frame was refused or a key has the wrong kind.
    [[nodiscard]] bool Init(const THStr& name, const THStr& rootName, const res::CResLock& doc, CHierarchyNode* parent,
                            CWorld* world, bool skipVisuals);

    // The sphere (world position, radius by type) on the nine slab directions.
    void UpdateSpatial(bool force) override;
    // Offers the direction as one animatable entry "Direction" (three
    // floats) at the range's end.
    void AddAnimProps(CPropRange& range) override;
    // When the range's first entry holds three floats and is marked
    // modified: it becomes the direction (the volume is refreshed) and its
    // mark is cleared. Other entries are not looked at.
    void OnAnimUpdate(CPropRange& range) override;

    ELightType GetLightType() const { return mLightType; }
    void SetLightType(ELightType type)
    {
        mLightType = type;
        MarkDirty();
    }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    const gal::TColor& GetDiffuse() const { return mDiffuse; }
    void SetDiffuse(const gal::TColor& c) { mDiffuse = c; }
    const gal::TColor& GetSpecular() const { return mSpecular; }
    void SetSpecular(const gal::TColor& c) { mSpecular = c; }
    const gal::TColor& GetAmbient() const { return mAmbient; }
    void SetAmbient(const gal::TColor& c) { mAmbient = c; }
    float GetIntensity() const { return mIntensity; }
    void SetIntensity(float v) { mIntensity = v; }
    float GetRangeBase() const { return mRangeBase; }
    void SetRangeBase(float v) { mRangeBase = v; }
    float GetRangeMax() const { return mRangeMax; }
    void SetRangeMax(float v)
    {
        mRangeMax = v;
        MarkDirty();
    }
    float GetOuterAngle() const { return mOuterAngle; }
    void SetOuterAngle(float v)
    {
        mOuterAngle = v;
        MarkDirty();
    }
    float GetInnerAngle() const { return mInnerAngle; }
    void SetInnerAngle(float v) { mInnerAngle = v; }
    const GVec3<float>& GetDirection() const { return mDirection; }
    void SetDirection(const GVec3<float>& d)
    {
        mDirection = d;
        MarkDirty();
    }
    // The order lights were made in: the render pipeline breaks ties
    // between lights by it, so that a frame's lighting never depends on
    // where the allocator put them.
    std::uint32_t GetSerial() const { return mSerial; }

    bool IsShadowCast() const { return (mFlags & 0x2u) != 0; }
    void SetShadowCast(bool cast) { mFlags = cast ? (mFlags | 0x2u) : (mFlags & ~0x2u); }

private:
    // Queues the spatial node (when registered) for a volume refresh.
    void MarkDirty();

    ELightType mLightType = eLightType_Directional;
    bool mEnabled = false;
    gal::TColor mDiffuse;
    gal::TColor mSpecular;
    gal::TColor mAmbient;
    float mIntensity = 1.f;
    float mRangeBase = 0.f;
    float mRangeMax = 0.f;
    GVec3<float> mDirection{0.f, 0.f, -1.f};
    float mOuterAngle = 0.f;
    float mInnerAngle = 0.f;
    std::uint32_t mSerial = NextSerial();

    static std::uint32_t NextSerial();
};

} // namespace qor::gfx
