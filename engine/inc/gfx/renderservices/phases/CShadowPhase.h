#pragma once
// Shadow projection for one light: the shadow receivers among the visible
// frames, the region that matters (the prism along the light through the
// receivers the camera sees), the shadow casters inside it, and the light's
// view, or with the shadow-map projection type 1 its light-space
// perspective (LSPSM) view-projection, which spends the map's resolution
// where the camera looks.
//
// The LSPSM matrix maps every corner of the focus volume (the casters
// clipped to the prism) into the clip cube. Its third axis runs along the
// light, so a caster and the receiver it shadows land on the same texel:
// clip x is across the light, clip y along the projected view direction,
// clip z grows towards the light as in a light's view space (the
// shadow-map phase's crop turns it into depth, nearest the light first). Where LSPSM degenerates (the
// light parallel to the view direction, a focus volume behind the
// reference point, non-finite input) the matrix is an orthographic light
// view fitted to the focus volume instead.
//
// Main thread only. The phase keeps the camera and light of the last
// Execute until the next one, and the prism and focus volume it built with
// the inputs they came from: an Execute whose view volume, light direction
// and caster volume are the same bits as the last one's (a still camera,
// light and scene) takes them instead of building them again. Built or
// taken, they are the same values.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dtl/vector.h"
#include "gfx/spatial/ISpatialFrame.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/CConvexPolytope.h"
#include "phy/col/FixedVol.h"

namespace qor::gfx {

class CScnCam;
class CScnLight;
class CScnFrame;
class CSpatialMgr;
struct TRenderParams;

// Whether two plain values (volumes, vectors: floats with no padding) are
// the same bits: what kept shadow geometry is keyed by. A NaN or a signed
// zero that differs only makes the geometry be built again.
template <class T> bool SameBits(const T& a, const T& b)
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0, "floats only");
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class CShadowPhase {
public:
    using TVol = phy::col::FixedVol<float>;

    struct CResult {
        GMat4x4<float> mMatrix;                        // identity when no shadow is cast
        dtl::svector<const ISpatialFrame*> mReceivers; // scene frames (CScnFrame) flagged receiver
        dtl::svector<const ISpatialFrame*> mCasters;   // scene frames the spatial query returned
        TVol mReceiverVol;
        TVol mCasterVol;
        TVol mFocusVol;

        CResult() { Reset(); }
        // Matrix identity, both lists emptied (capacity kept), volumes empty.
        void Reset();
        // out = B x in, B mapping clip coordinates to texture coordinates and
        // depth in [0, 1], plus `bias` on depth.
        void GetShadowProj(GMat4x4<float>& out, float bias, const GMat4x4<float>& in) const;
    };

    // What the projection needs of the camera and the light.
    struct TView {
        GVec3<float> mEye;
        GVec3<float> mLookAt; // unit viewing direction
        GMat3x4<float> mWorld2Cam;
        GMat4x4<float> mWorld2View;
        GVec3<float> mLightDir; // as the light stores it (travelling direction)
        bool mDirectional = true;
    };

    // Fills `result` for the camera, the light and the frames (CScnFrame),
    // querying `spatial` (may be null) for casters.
    void Execute(const CScnCam* camera, const CScnLight* light, const CSpatialMgr* spatial,
                 const dtl::svector<const CScnFrame*>& frames, const TRenderParams& params, CResult& result);
    // The same from the view's values and spatial frames.
    void Execute(const TView& view, const CSpatialMgr* spatial, const ISpatialFrame* const* frames, std::uint32_t count,
                 std::uint32_t projectionType, CResult& result);
    // Replaces the result's matrix by the LSPSM view-projection of the last
    // Execute's focus volume. False, matrix unchanged, without a focus volume.
    bool ComputeLSPSMShadowMtx();

    // The LSPSM view-projection (or its orthographic fallback) of a focus
    // volume for a light and a camera. False, `out` unchanged, when the
    // volume has no corner or the light direction is zero.
    static bool ComputeLSPSM(const TView& view, const TVol& focus, GMat4x4<float>& out);
    // The light's view of step "light view": from the camera's eye along the
    // light, the camera's viewing direction as up (another axis where the
    // two are parallel).
    static void LightView(const TView& view, GMat4x4<float>& out);

    // Whether Execute draws the focus volume with the registered debug-draw
    // object; off when made, so shadows never touch the debug overlay
    // unless whoever owns the phase asks for it.
    void SetDrawFocusVolume(bool on) { mDrawFocusVolume = on; }
    bool GetDrawFocusVolume() const { return mDrawFocusVolume; }

private:
    // What the last Execute built from which inputs (compared bit for bit).
    struct TKept {
        bool mPrismKept = false;
        bool mPrismMade = false; // what CreatePolytope answered
        TVol mViewVol = TVol::Empty();
        GVec3<float> mDir{0.f, 0.f, 0.f};
        phy::col::CConvexPolytope mPrism;
        bool mFocusKept = false; // for mPrism
        TVol mCasterVol = TVol::Empty();
        TVol mFocusVol = TVol::Empty();
    };

    CResult* mResult = nullptr;
    TView mView;
    TKept mKept;
    bool mDrawFocusVolume = false;
};

} // namespace qor::gfx
