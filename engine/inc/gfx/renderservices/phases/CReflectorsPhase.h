#pragma once
// The reflectors phase: planar reflections for every reflector frame in
// view. For each one it builds the reflected camera (the eye mirrored in
// the reflector's plane, a view-projection whose near plane is the mirror)
// and draws the scene as the mirror shows it, either
//  - into the frame (direct mode): the mirror's own objects are drawn
//    first and hidden until Clear, then the reflected scene over them in
//    the reflection test and blend passes; or
//  - into a texture (texture mode, Reflection.Render2Texure): the reflected
//    scene goes into a pooled colour texture, bound with its projective
//    matrix to the mirror's objects as "Reflection" and "ReflectionProj".
// The phase has its own cull, occlusion and sorted phases for the reflected
// views. In texture mode the objects of the reflected view are cut to the
// part of the screen the texture is read in (see Footprint): objects seen
// only elsewhere are left out, occluders stay, and every texel a mirror
// reads is drawn as with the whole view. Textures go back to the pool at
// Clear; an early return empties the collected list, so Clear never touches
// frames of an earlier frame.
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gal/base/TextureBase.h"
#include "gfx/renderservices/phases/CParamsBinder.h"
#include "gfx/renderservices/phases/CCullPhase.h"
#include "gfx/renderservices/phases/COcclusionPhase.h"
#include "gfx/renderservices/phases/CSimpleRenderPhase.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::gal {
class CRenderTargetBase;
}

namespace qor::gfx {

class CScnCam;
class CScnFrame;
class CScnReflector;
struct TRenderData;

class CReflectorsPhase {
public:
    class CCollector {
    public:
        struct CReflector {
            GVec3<float> mEye{0, 0, 0};
            GMat4x4<float> mViewProj{};
            GMat4x4<float> mTexProj{};
            // The reflector's rectangle in world space (centre moved by the
            // frame, tangent and bitangent turned by it and made unit);
            // mHasRect false when either direction has no length.
            GVec3<float> mCorners[4]{};
            bool mHasRect = false;
            const CScnReflector* mReflector = nullptr;
            dtl::vector<const CScnFrame*> mItems;
        };
        class CResult {
        public:
            CReflector* Begin() { return mReflectors.data(); }
            CReflector* End() { return mReflectors.data() + mCount; }
            // The next entry, reused or appended, with no reflector and no
            // items; null when the list cannot grow.
            CReflector* Push();
            void Pop()
            {
                if (mCount) --mCount;
            }
            void Clear() { mCount = 0; }
            std::uint32_t mCount = 0;
            dtl::svector<CReflector> mReflectors;
        };
        // Collects the reflectors among `frames` (CScnFrame pointers) and
        // builds their cameras. True.
        bool Execute(const CScnCam* camera, const dtl::TBaseStrideIterator& frames, CResult& result);
    };

    class CBinder : public CParamsBinder {
    public:
        class CShaderBinder : public gfx::CShaderBinder {
        public:
            GMat4x4<float> mTexProj{};
            dtl::CRefPtrConst<gal::CTextureBase> mTexture;
            std::int32_t mProjSlot = -1;
            std::int32_t mTextureSlot = -1;
        };
        ~CBinder() override;
        // Keeps the texture and binds it with the reflector's matrix to the
        // reflector's objects.
        void Update(const CCollector::CReflector& reflector, const gal::CTextureBase* texture);
        // Gives every kept texture back to its pool.
        void ClearTargets();
        std::uint32_t GetTargetCount() const { return mTargets.size(); }

    protected:
        const gfx::CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const void* user) override;

    private:
        dtl::svector<dtl::CRefPtrConst<gal::CTextureBase>> mTargets;
        dtl::svector<CShaderBinder> mShaderBinders;
        dtl::svector<const CScnFrame*> mList;
    };

    // Writes the tunable's default: "ReflectionFootprint" (true) of group
    // "RenderService_Hints", read every frame; false draws every reflection
    // texture from the whole reflected view.
    CReflectorsPhase();

    [[nodiscard]] bool Init(gal::CRenderTargetBase* target)
    {
        mTarget = target;
        return true;
    }
    // Renders the frame's reflections; false only without Init.
    bool Process(const TRenderData& data);
    // Shows hidden mirror objects again and gives the textures back.
    void Clear();

    const CCollector::CResult& GetResult() const { return mResult; }
    const CBinder& GetBinder() const { return mBinder; }

    // The side of a reflection texture: the viewport's times the scale,
    // truncated.
    static std::uint32_t TextureSide(std::uint32_t size, float scale);

    // Where a reflection texture of width x height texels is read, drawn
    // for a viewport of screenWidth x screenHeight pixels: the screen
    // rectangle bounding the reflector's rectangle and the boxes of its
    // objects, each seen by the reflected camera (the texture's projection;
    // a point on the mirror lands where the camera sees it), cut to the
    // screen and then grown on every side by two texels (a filtered read
    // reaches one texel past the place it is taken at) plus one screen
    // pixel (a sample at the edge of a triangle, multisampled or not, takes
    // the coordinate up to about 0.7 pixel outside it), and cut to the
    // screen again. Cut before growing: a place off the screen is read from
    // the texture's clamped edge, so the edge texels are always in.
    // eFootprintPart sets `cull` to the reflected view-projection whose side
    // planes bound that rectangle. eFootprintFull (cull = the reflected
    // view-projection) when a point lies at or behind the eye, an object has
    // no box, there are no texels, or the rectangle is the whole screen.
    enum EFootprint { eFootprintFull, eFootprintPart };
    static EFootprint Footprint(const CCollector::CReflector& reflector, std::uint32_t width, std::uint32_t height,
                                std::uint32_t screenWidth, std::uint32_t screenHeight, GMat4x4<float>& cull);

    // Appends to `out` the frames of `frames` that can draw inside the side
    // planes of `cull`: every frame but the cullable objects whose box lies
    // wholly outside one of them. Occluders stay whatever their place, so
    // that occlusion is decided as for the whole view (a wall outside the
    // footprint can hide, or merge with a wall that hides, a box inside it).
    // False, `out` left short, when it cannot grow.
    static bool CutToFootprint(const dtl::vector<const CScnFrame*>& frames, const GMat4x4<float>& cull,
                               dtl::vector<const CScnFrame*>& out);

private:
    void Draw(const GVec3<float>& eye, const GMat3x4<float>& world2cam, const GMat4x4<float>& proj,
              const dtl::vector<const CScnFrame*>& frames, const CSimpleRenderPhase::TPassEntry* passes,
              std::uint32_t count, const gal::CTextureBase* colour, const gal::TColor& clear, std::uint8_t view);
    static void SetVisible(const dtl::vector<const CScnFrame*>& items, bool visible);

    gal::CRenderTargetBase* mTarget = nullptr;
    CCullPhase mCullPhase;
    dtl::vector<const CScnFrame*> mFootprintFrames;
    COcclusionPhase mOcclusionPhase;
    rstat::TStat<bool> mFootprintHint{rstat::kHints, "ReflectionFootprint"};
    CSimpleRenderPhase mRenderPhase;
    CCollector mCollector;
    CCollector::CResult mResult;
    CBinder mBinder;
};

} // namespace qor::gfx
