#pragma once
// The debug-draw GUI object (kind 0) and its handle.
//
// Between two renders any module queues points, lines, triangles and shown
// textures through the debug-draw interface (the object implements it, and so
// does its handle, which forwards every call). Primitives are kept in vertex
// batches, one queue per geometry kind (EGeomID). Render turns the frame's
// batches into geometry, sorts translucent 3D triangles back to front against
// the camera, draws the 3D pass with the camera's matrices and the 2D pass
// with a pixel projection (origin top left, y down), blits the shown textures
// and empties the queues. Nothing 3D is drawn while no camera is set.
//
// Colours are red, green, blue, alpha in 0..1; a colour whose alpha is not
// above 0 is not drawn; a fill is opaque only at alpha exactly 1. Colour
// components are stored as bytes clamped to 0..255.
//
// The object registers itself in the debug-draw slot when it is built and
// leaves it when it dies (if it still holds it). Main thread only.

#include <cstdint>

#include "dtl/pair.h"
#include "dtl/refcount.h"
#include "dtl/string.h"
#include "dtl/vector.h"
#include "gal/Geometry.h"
#include "gal/ShaderInstance.h"
#include "gal/api/galTexture.h"
#include "gfx/api/CScnCam.h"
#include "gfx/gui/CGuiDebugObjText.h"
#include "gfx/gui/CGuiObj.h"
#include "gfx/gui/gfxGuiObj.h"
#include "numeric/matrix.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"
#include "vyn/GuiDebug.h"

namespace qor {
class gfxManager;
class gfxScnCam;
} // namespace qor

namespace qor::gal {
class CRenderManager;
class CResource;
} // namespace qor::gal

namespace qor::dtl {
class any;
}

namespace qor::gfx {

class CGui;
class CObjectCache;

class CGuiDebugObj : public CGuiObj, public vyn::dbg::IGuiDebugObj {
public:
    // The queue index and first key of every batch.
    enum EGeomID : std::uint32_t {
        geomTex2D = 0,
        geomTex2DAlpha = 1,
        geomTex3D = 2,
        geomTex3DAlpha = 3,
        geomText2D = 4,
        geomText3D = 5,
        geomPoints2D = 6,
        geomLines2D = 7,
        geomTris2D = 8,
        geomTris2DAlpha = 9,
        geomPoints3D = 10,
        geomLines3D = 11,
        geomTris3D = 12,
        geomTris3DAlpha = 13,
        geomCount = 14
    };
    // Four 4-bit fields: vertices per primitive (bits 0-3), pass (bits 4-7:
    // 2 screen, 3 world, 4 3D text, 5 2D text), opaque (bits 8-11), 1
    // textured / 2 flat (bits 12-15).
    enum EGeomType : std::uint32_t {
        typeTex2D = 0x1123,
        typeTex2DAlpha = 0x1023,
        typeTex3D = 0x1133,
        typeTex3DAlpha = 0x1033,
        typeText2D = 0x1153,
        typeText3D = 0x1143,
        typePoints2D = 0x2121,
        typeLines2D = 0x2122,
        typeTris2D = 0x2123,
        typeTris2DAlpha = 0x2023,
        typePoints3D = 0x2131,
        typeLines3D = 0x2132,
        typeTris3D = 0x2133,
        typeTris3DAlpha = 0x2033,
        typeNone = 0xFFFF
    };
    enum ESortType : std::uint32_t { sortNone = 0, sortFull = 1 };

    static constexpr std::uint32_t kMaxBatchVertices = 60000;
    static constexpr std::uint32_t kNoTexture = 0xFFFFFFFFu;
    static constexpr std::uint32_t kPass2D = 2;
    static constexpr std::uint32_t kPass3D = 3;
    static constexpr std::uint32_t kPassText3D = 4;
    static constexpr std::uint32_t kPassText2D = 5;

    static std::uint32_t VerticesPerPrimitive(std::uint32_t type) { return type & 0xFu; }
    static std::uint32_t PassOf(std::uint32_t type) { return (type >> 4) & 0xFu; }
    static bool IsTexturedType(std::uint32_t type) { return ((type >> 12) & 0xFu) == 1u; }
    // A colour component (0..1) as a byte: scaled by 255, truncated and
    // clamped to 0..255 (NaN gives 0), so an out-of-range value saturates
    // instead of wrapping round.
    static unsigned char ColorByte(float value)
    {
        const float scaled = value * 255.0f;
        // NaN fails both tests and ends at 0.
        if (!(scaled > 0.0f)) return 0;
        if (scaled >= 255.0f) return 255;
        return static_cast<unsigned char>(scaled);
    }
    static GVec4<unsigned char> ColorBytes(const GVec4<float>& colour)
    {
        return GVec4<unsigned char>(ColorByte(colour.x), ColorByte(colour.y), ColorByte(colour.z), ColorByte(colour.w));
    }

    // One vertex batch of one kind (and one glyph texture for textured
    // kinds). Indices run 0, 1, 2, ...: primitives are consecutive vertices.
    class CBatch {
    public:
        CBatch() = default;
        CBatch(EGeomID id, std::uint32_t type, std::uint32_t texIndex) : mID(id), mType(type), mTexIndex(texIndex) {}

        // Appends a vertex unless the batch already holds kMaxBatchVertices
        // (then the vertex is dropped). False when dropped or out of memory.
        bool AddVtx(const GVec3<float>& position, const GVec4<float>& colour);
        bool AddTexVtx(const GVec3<float>& position, const GVec4<float>& colour, const GVec2<float>& uv);
        bool AddTexVtxBytes(const GVec3<float>& position, const GVec4<unsigned char>& colour, const GVec2<float>& uv);
        // Empties the arrays (keeping their storage) and drops the geometry.
        void Clear();
        std::uint32_t GetVertexCount() const { return mPositions.size(); }
        std::uint32_t GetIndexCount() const { return mIndices.size(); }
        bool IsEmpty() const { return mIndices.empty(); }

        EGeomID mID = geomCount;
        std::uint32_t mType = typeNone;
        dtl::svector<GVec3<float>> mPositions;
        dtl::svector<GVec4<unsigned char>> mColors;
        dtl::svector<std::uint16_t> mIndices;
        dtl::svector<GVec2<float>> mUVs;
        dtl::CRefPtr<gal::CGeometry> mGeometry;
        std::uint32_t mTexIndex = kNoTexture;
        // In the render list: the queue batch (id << 16 | index) whose
        // storage it holds and gives back when drawn; kNoSource for none.
        static constexpr std::uint32_t kNoSource = 0xFFFFFFFFu;
        std::uint32_t mSource = kNoSource;

        // As AddVtx with the colour already in bytes. Inline: the hot path
        // of every operation, three appends into room already there.
        bool AddVtxBytes(const GVec3<float>& position, const GVec4<unsigned char>& colour)
        {
            const std::uint32_t n = mPositions.size();
            if (n < mPositions.capacity() && n < mColors.capacity() && n < mIndices.capacity() &&
                n < kMaxBatchVertices && mColors.size() == n && mIndices.size() == n) {
                (void)mPositions.push_back(position);
                (void)mColors.push_back(colour);
                (void)mIndices.push_back(static_cast<std::uint16_t>(n));
                return true;
            }
            return _Append(position, colour);
        }

        // Appends one primitive of N vertices (1 to 3, from `positions`,
        // and `uvs` for the textured one) in one colour: as AddVtxBytes
        // (AddTexVtxBytes) for each vertex in turn. Inline for the room
        // already there: one check and the vertices written in place.
        // False when a vertex was dropped.
        template <std::uint32_t N> bool AddPrimitive(const GVec3<float>* positions, const GVec4<unsigned char>& colour)
        {
            const std::uint32_t n = mPositions.size();
            if (_HasRoom(n, N) && mColors.size() == n && mIndices.size() == n) {
                GVec3<float>* p = mPositions.extend(N);
                GVec4<unsigned char>* c = mColors.extend(N);
                std::uint16_t* k = mIndices.extend(N);
                for (std::uint32_t v = 0; v < N; ++v) {
                    p[v] = positions[v];
                    c[v] = colour;
                    k[v] = static_cast<std::uint16_t>(n + v);
                }
                return true;
            }
            return _AddPrimitive(positions, nullptr, N, colour);
        }
        template <std::uint32_t N>
        bool AddTexPrimitive(const GVec3<float>* positions, const GVec2<float>* uvs, const GVec4<unsigned char>& colour)
        {
            const std::uint32_t n = mPositions.size();
            if (_HasRoom(n, N) && n + N <= mUVs.capacity() && mColors.size() == n && mIndices.size() == n &&
                mUVs.size() == n) {
                GVec3<float>* p = mPositions.extend(N);
                GVec4<unsigned char>* c = mColors.extend(N);
                std::uint16_t* k = mIndices.extend(N);
                GVec2<float>* t = mUVs.extend(N);
                for (std::uint32_t v = 0; v < N; ++v) {
                    p[v] = positions[v];
                    c[v] = colour;
                    k[v] = static_cast<std::uint16_t>(n + v);
                    t[v] = uvs[v];
                }
                return true;
            }
            // A full batch, which a busy frame keeps drawing into, takes
            // nothing: refused here without a call.
            if (n >= kMaxBatchVertices) return false;
            return _AddPrimitive(positions, uvs, N, colour);
        }

    private:
        bool _Append(const GVec3<float>& position, const GVec4<unsigned char>& colour);
        // Whether count more vertices fit in the position, colour and index
        // arrays as they are, and under the limit.
        bool _HasRoom(std::uint32_t n, std::uint32_t count) const
        {
            return n + count <= kMaxBatchVertices && n + count <= mPositions.capacity() &&
                   n + count <= mColors.capacity() && n + count <= mIndices.capacity();
        }
        // The primitive appenders' way when the room is not there yet:
        // the arrays grown, or vertex by vertex at the limit or out of step
        // (uvs null for the flat kinds).
        bool _AddPrimitive(const GVec3<float>* positions, const GVec2<float>* uvs, std::uint32_t count,
                           const GVec4<unsigned char>& colour);
        // Cuts every array back to n vertices (out of memory half-way).
        void _Trim(std::uint32_t n);
    };

    // A recorded text (facing 3D or projected).
    struct TTBPOO {
        dtl::basic_string<char> mText;
        GVec3<float> mPos{0.0f, 0.0f, 0.0f};
        GVec4<float> mColor{0.0f, 0.0f, 0.0f, 0.0f};
        bool mCentered = false;
        std::uint32_t mIndexCount = 0;
        float mSize = 1.0f;
    };

    // A texture shown in a screen rectangle (pixels, top-left corner).
    struct Texture {
        galTexture mTexture;
        GVec2<float> mPos{0.0f, 0.0f};
        GVec2<float> mSize{0.0f, 0.0f};
        bool mKeep = false;
    };

    // Registers the object as the program's debug-draw object. Takes the
    // shaders "Flat" and "GuiShader" from the GUI's render manager (without
    // one nothing is drawn, but everything is still queued).
    CGuiDebugObj(CGui* gui, const HStr& name);
    ~CGuiDebugObj() override;
    CGuiDebugObj(const CGuiDebugObj&) = delete;
    CGuiDebugObj& operator=(const CGuiDebugObj&) = delete;

    // Draws and retires the frame's primitives. True at once (nothing done)
    // for a null target or when nothing was queued; false when the pass
    // block cannot be opened (the queued texts and one-frame textures then
    // stay for the next frame).
    bool Render(gal::CRenderTargetBase* target) override;
    // Empties the recorded texts and the one-frame textures and clears the
    // content flag; queued primitives stay until a render takes them.
    void Reset();

    CGui* GetGui() const { return mGui; }
    // Sets up the text handler once (built-in font, stroke colour in bytes,
    // stroke); 1 when it was set up, 0 otherwise (no render manager, or
    // already set up: the first font stays).
    int InitText(gal::CRenderManager* manager, CGuiTextHandler::EFont font, const GVec4<float>& strokeColour,
                 CGuiTextHandler::EStroke stroke);
    int InitText(gal::CRenderManager* manager, const dtl::CRefPtrConst<IGuiTextFont>& font,
                 const GVec4<float>& strokeColour, CGuiTextHandler::EStroke stroke);
    const CGuiTextHandler& GetTextHandler() const { return mTextHandler; }
    // The render manager of the GUI the object was made for, or null.
    gal::CRenderManager* GetRenderManager() const { return _RenderManager(); }
    // The camera 3D primitives are drawn with; null clears it. The object
    // holds a reference so that a camera dropped elsewhere cannot dangle.
    void SetCamera(CScnCam* camera) { mCamera = camera; }
    CScnCam* GetCamera() const { return mCamera.get(); }

    // Whether anything was queued since the last Reset.
    bool HasContent() const { return mHasContent; }
    const dtl::svector<CBatch>& GetQueue(EGeomID id) const { return mBatches[id < geomCount ? id : 0]; }
    const dtl::svector<CBatch>& GetRenderList() const { return mRenderList; }
    const dtl::svector<Texture>& GetTextures() const { return mTextures; }
    const dtl::svector<TTBPOO>& Get3DTexts() const { return m3DTexts; }
    const dtl::svector<TTBPOO>& GetProjectedTexts() const { return mProjectedTexts; }

    // The CPU part of a render: sorts the translucent 3D triangles against
    // `cameraPosition` (null: no camera, the 3D queues stay) and moves the
    // frame's batches into the render list in drawing order. No GPU work.
    void BuildRenderList(const GVec3<float>* cameraPosition);
    // Empties the render list, giving each batch's storage back to the
    // queue it came from (what drawing a batch does).
    void ReleaseRenderList() { _ReleaseRenderList(); }

    // ---- the debug-draw interface ----
    void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec4& outline, const Vec4& fill) override;
    void DrawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec4& outline, const Vec4& fill) override;
    void DrawLine(const Vec3& a, const Vec3& b, const Vec4& colour) override;
    void DrawLine(const Vec2& a, const Vec2& b, const Vec4& colour) override;
    void DrawPoint(const Vec3& p, const Vec4& colour) override;
    void DrawPoint(const Vec2& p, const Vec4& colour) override;
    void DrawAxis(const Mat3x4& frame, float length) override;
    void DrawAxis(const Vec3& position, const Quat& rotation, float length) override;
    // Shapes come from the primitive cache, tessellated once per size and
    // placed by the call; outlines go to the 3D lines, fills through the 3D
    // triangle (so opaque and translucent fills split as for triangles).
    void DrawGrid(const Vec3& origin, const Vec3& axisU, const Vec3& axisV, float lengthU, float lengthV, int countU,
                  int countV, const Vec4& outline, const Vec4& fill) override;
    void DrawAABB(const Vec3& min, const Vec3& max, const Vec4& outline, const Vec4& fill) override;
    void DrawBox(const Mat3x4& frame, const Vec3& min, const Vec3& max, const Vec4& outline, const Vec4& fill) override;
    void DrawBox(const Mat3x4& frame, const Vec3& halfSize, const Vec4& outline, const Vec4& fill) override;
    void DrawSphere(const Vec3& centre, float radius, int bands, int meridians, const Vec4& outline,
                    const Vec4& fill) override;
    void DrawSphere(const Mat3x4& frame, float radius, int bands, int meridians, const Vec4& outline,
                    const Vec4& fill) override;
    void DrawCapsule(const Mat3x4& frame, float radius, float height, int bands, int meridians, const Vec4& outline,
                     const Vec4& fill) override;
    // A 2D ruler: each segment in the colour recorded for it; a segment
    // without a recorded colour is skipped. A majorEvery of 0 makes tick 0
    // the only major tick.
    void DrawRuler(const Vec2& position, const Vec2& step, unsigned int majorEvery, unsigned int count, float length,
                   const Vec4& minor, const Vec4& major, const Vec4& line) override;
    void DrawBox2D(const Vec2& a, const Vec2& b, const Vec4& outline, const Vec4& fill) override;
    // Texts: one textured quad per byte, the colour as vertex colour; a null
    // text is an empty one. Line breaks (CR and LF each) restart the line;
    // a screen text's tab moves four cells, the others' to the next multiple
    // of eight columns. Nothing is queued before InitText.
    // On the screen at once; centred as a whole on x, half a line below y.
    void DrawText(const Vec2& position, const char* text, bool centred, const Vec4& colour,
                  const float& scale) override;
    // facing false: flat in the world's x-z plane at height position.y, at
    // once. facing true: recorded, and drawn each frame parallel to the
    // image plane, turned about the anchor `position` (which stays where it
    // projects); centred texts are centred on it, lines below it.
    void DrawText(const Vec3& position, const char* text, bool centred, bool facing, const Vec4& colour,
                  const float& scale) override;
    // Recorded; drawn each frame on the screen where `position` projects,
    // unless that lies behind the camera.
    void DrawTextProjected(const Vec3& position, const char* text, bool centred, const Vec4& colour,
                           const float& scale) override;
    void DrawCylinder(const Mat3x4& frame, float bottomRadius, float topRadius, float height, bool bottomCap,
                      bool topCap, int bands, int meridians, const Vec4& outline, const Vec4& fill) override;
    void DrawDisk(const Mat3x4& frame, float radius, int bands, int meridians, const Vec4& outline,
                  const Vec4& fill) override;
    // Adds the texture, or moves the entry that already shows it. Does not
    // count as content: a frame with nothing else queued blits nothing.
    void ShowTexture(const galTexture& texture, const Vec2& position, const Vec2& size, bool keep) override;
    void HideTexture(const galTexture& texture) override;
    // The text handler's cell in pixels at scale 1 (0 before InitText).
    unsigned int GetCharWidth() override { return mTextHandler.GetCharSize().x; }
    unsigned int GetCharHeight() override { return mTextHandler.GetCharSize().y; }

    // ---- drawing outside the interface ----
    // A 2D rectangle as two triangles (fill first).
    void DrawQuad(const Vec2& a, const Vec2& b, const Vec4& fill, const Vec4& outline);
    // A 3D quadrilateral (p0, p1, p2), (p2, p3, p0) placed by the frame.
    void DrawPlane(const Mat3x4& frame, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
                   const Vec4& fill);
    // Textured triangles and quadrilaterals in a glyph texture's batch.
    void DrawTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec2& t0, const Vec2& t1, const Vec2& t2,
                      const Vec4& outline, const Vec4& fill, std::uint32_t texIndex);
    void DrawPlane(const Mat3x4& frame, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec2& t0,
                   const Vec2& t1, const Vec2& t2, const Vec2& t3, const Vec4& fill, std::uint32_t texIndex);
    void DrawTriangle(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& t0, const Vec2& t1, const Vec2& t2,
                      const Vec4& outline, const Vec4& fill, std::uint32_t texIndex);
    void DrawPlane(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& t0, const Vec2& t1,
                   const Vec2& t2, const Vec2& t3, const Vec4& fill, std::uint32_t texIndex);

    // 2D lines from pairs of ends (z ignored) moved by offset, segment k in
    // colour 2k of `colours`; segments without a colour there are skipped.
    void DrawLines2D(const dtl::svector<GVec3<float>>& ends, const dtl::svector<GVec4<float>>& colours,
                     const Vec2& offset);

    // Appends a vertex to the first batch of the id's queue.
    void _AddVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<float>& colour);
    void _AddVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<unsigned char>& colour)
    {
        if (id >= geomCount) return;
        dtl::svector<CBatch>& queue = mBatches[id];
        if (queue.empty() && !queue.push_back(CBatch())) return;
        (void)queue[0].AddVtxBytes(position, colour);
    }
    void _AddTexVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<unsigned char>& colour,
                    const GVec2<float>& uv, std::uint32_t texIndex);
    // The batch a flat kind's vertices go to (the queue's first), made when
    // the queue is empty; null when it cannot be.
    CBatch* _FlatBatch(std::uint32_t id)
    {
        if (id >= geomCount) return nullptr;
        dtl::svector<CBatch>& queue = mBatches[id];
        if (queue.empty() && !queue.push_back(CBatch())) return nullptr;
        return &queue[0];
    }
    // The batch of glyph texture texIndex in a textured kind's queue (the
    // queue grown to it); null for another kind or a page index past any
    // font's pages.
    CBatch* _TexBatch(std::uint32_t id, std::uint32_t texIndex);
    // Appends a textured vertex to batch number texIndex of the id's queue.
    void _AddTexVtx(std::uint32_t id, const GVec3<float>& position, const GVec4<float>& colour, const GVec2<float>& uv,
                    std::uint32_t texIndex);

    // The translucent sort orders (where, key) pairs and then reads each
    // triangle where it lies in its queue.
    using TSortKey = dtl::pair<std::uint32_t, float>;
    // Orders pairs by key, ascending; equal keys keep their order (so a
    // frame's equally far triangles draw in the order they were queued).
    // `temp` holds `count` pairs of scratch.
    static void SortByKey(TSortKey* data, TSortKey* temp, std::uint32_t count);

private:
    void _Full3DSort(bool sort, const GVec3<float>& cameraPosition);
    void _Full2DSort();
    void _CollectSorted(EGeomID queue, const GVec3<float>& cameraPosition);
    void _MoveToRenderList(CBatch& batch, EGeomID id, std::uint32_t type, std::uint32_t texIndex, bool front);
    CBatch* _NewRenderBatch(EGeomID id, std::uint32_t type, std::uint32_t texIndex, bool front, bool takeSpare);
    void _ReleaseRenderList();
    // Builds (or refills) the geometry of render-list slot k.
    bool _GenerateGeometry(std::uint32_t slot, gal::CRenderManager* manager);
    void _Update(gal::CRenderTargetBase* target);
    // The loader the render manager keeps for every slot's geometry; it
    // refills the slot from the batch that holds it at the time.
    bool _ReloadGeometry(gal::CResource* resource, const dtl::any& argument);
    bool _FillGeometry(gal::CGeometry* geometry, const CBatch& batch) const;
    void _DrawBatch(gal::CRenderTargetBase* target, const CBatch& batch, std::uint32_t pass);
    // Takes batch k off the render list, keeping its storage for later.
    void _RecycleRenderBatch(std::uint32_t k);
    // Turns the recorded texts into glyph triangles for this frame.
    void _QueueTexts(gal::CRenderTargetBase* target);
    // Draws each facing 3D text of the batch over its own index range.
    void _DrawFacingTexts(gal::CRenderTargetBase* target, gal::CShaderInstance& instance, const CBatch& batch,
                          std::uint32_t firstPrimitive);
    // Glyph page k of the text handler, null when there is none.
    const gal::CTextureBase* _GlyphPage(std::uint32_t k) const;
    // Screen advance and line height: the cell, turned when the display
    // turned since the object was built.
    GVec2<float> _ScreenCell() const;
    void _DrawText2DInTemp(const Vec2& point, const char* text, const Vec4& colour, float scale);
    void _DrawText3DInTemp(std::uint32_t index, const TTBPOO& text);
    void _DrawTriangleInTemp(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& t0, const Vec2& t1,
                             const Vec2& t2, const Vec4& colour, std::uint32_t texIndex);
    // The transform that turns facing text j about its anchor.
    GMat3x4<float> _FacingTransform(const TTBPOO& text) const;
    // Advances the primitive cache after a render that ran to its end.
    void _NextFrame();
    void _RenderTextures(gal::CRenderTargetBase* target);
    void _SetTexture(std::uint32_t texIndex);
    gal::CRenderManager* _RenderManager() const;
    static GVec2<float> _Convert(const Vec2& p);
    // The main display's rescaling of 2D points ((1, 1) without one).
    static GVec2<float> _ConvertScale();
    // The 2D textured plane of DrawPlane with its corners rescaled by
    // `scale`, so that a run of planes (a text's glyphs) asks the display
    // once.
    void _TexPlane(const Vec2& scale, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& t0,
                   const Vec2& t1, const Vec2& t2, const Vec2& t3, const Vec4& fill, std::uint32_t texIndex);
    static bool _Visible(const Vec4& colour) { return colour.w > 0.0f; }
    // Queues a cached shape: line pairs placed with the outline colour,
    // fill triangles (or quadrilaterals of four) with the fill colour.
    template <class TPlace>
    void _DrawCached(const dtl::svector<GVec3<float>>& lines, const dtl::svector<GVec3<float>>& planes,
                     const TPlace& place, const Vec4& outline, const Vec4& fill, bool quads);

    CGui* mGui;
    std::uint32_t mOrientation = 0;
    bool mHasContent = false;
    // The tessellated shapes (owned; null only when memory ran out).
    CObjectCache* mCache = nullptr;
    dtl::CRefPtr<CScnCam> mCamera;
    dtl::CRefPtr<gal::CShaderInstance> mFlatShader;
    dtl::CRefPtr<gal::CShaderInstance> mGuiShader;
    std::int32_t mFlatGeometrySlot = -1;
    std::int32_t mGuiGeometrySlot = -1;
    std::int32_t mGuiTextureSlot = -1;
    ESortType mSortType = sortFull;
    dtl::svector<CBatch> mRenderList;
    dtl::svector<CBatch> mBatches[geomCount];
    dtl::svector<TTBPOO> mProjectedTexts;
    dtl::svector<TTBPOO> m3DTexts;
    dtl::svector<Texture> mTextures;
    // Emptied batches whose storage the next frame reuses.
    dtl::svector<CBatch> mSpares;
    // One geometry per render-list slot, refilled every frame.
    dtl::svector<dtl::CRefPtr<gal::CGeometry>> mGeometries;
    // The sort's arrays, reused frame after frame.
    dtl::svector<TSortKey> mSortKeys;
    dtl::svector<TSortKey> mSortTemp;
    CGuiTextHandler mTextHandler;
    // Where each facing text's glyphs lie in its page's batch this frame.
    struct TTextRange {
        std::uint32_t mText;
        std::uint32_t mPage;
        std::uint32_t mFirstIndex;
        std::uint32_t mIndexCount;
    };
    dtl::svector<TTextRange> mTextRanges;
};

} // namespace qor::gfx

namespace qor {

// A handle that is itself a debug-draw interface: each call goes to the
// object; on an empty handle the calls do nothing and the sizes are 0.
class gfxGuiDebugObj : public gfxHandle<gfx::CGuiDebugObj>, public vyn::dbg::IGuiDebugObj {
public:
    gfxGuiDebugObj() = default;
    explicit gfxGuiDebugObj(gfx::CGuiDebugObj* obj) : gfxHandle(obj) {}
    gfxGuiDebugObj(const gfxGuiDebugObj&) = default;
    gfxGuiDebugObj& operator=(const gfxGuiDebugObj&) = default;
    ~gfxGuiDebugObj() override = default;

    operator gfxGuiObj() const { return gfxGuiObj(mObject); }

    // The manager is where the debug font will come from; unused until the
    // drawing is built.
    // The glyph pages are made by the render manager of the object's GUI
    // (the graphics manager's own); 0 on an empty handle or without one.
    int InitText(const gfxManager& manager, unsigned int font, const GVec4<float>& strokeColour,
                 const unsigned int& stroke) const;
    void SetCamera(const gfxScnCam& camera) const;
    void Reset() const
    {
        if (mObject) mObject->Reset();
    }

    void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawTriangle(a, b, c, l, f);
    }
    void DrawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawTriangle(a, b, c, l, f);
    }
    void DrawLine(const Vec3& a, const Vec3& b, const Vec4& c) override
    {
        if (mObject) mObject->DrawLine(a, b, c);
    }
    void DrawLine(const Vec2& a, const Vec2& b, const Vec4& c) override
    {
        if (mObject) mObject->DrawLine(a, b, c);
    }
    void DrawPoint(const Vec3& p, const Vec4& c) override
    {
        if (mObject) mObject->DrawPoint(p, c);
    }
    void DrawPoint(const Vec2& p, const Vec4& c) override
    {
        if (mObject) mObject->DrawPoint(p, c);
    }
    void DrawAxis(const Mat3x4& m, float l) override
    {
        if (mObject) mObject->DrawAxis(m, l);
    }
    void DrawAxis(const Vec3& p, const Quat& q, float l) override
    {
        if (mObject) mObject->DrawAxis(p, q, l);
    }
    void DrawGrid(const Vec3& o, const Vec3& u, const Vec3& v, float cu, float cv, int nu, int nv, const Vec4& l,
                  const Vec4& f) override
    {
        if (mObject) mObject->DrawGrid(o, u, v, cu, cv, nu, nv, l, f);
    }
    void DrawAABB(const Vec3& mn, const Vec3& mx, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawAABB(mn, mx, l, f);
    }
    void DrawBox(const Mat3x4& m, const Vec3& mn, const Vec3& mx, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawBox(m, mn, mx, l, f);
    }
    void DrawBox(const Mat3x4& m, const Vec3& h, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawBox(m, h, l, f);
    }
    void DrawSphere(const Vec3& c, float r, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawSphere(c, r, su, sv, l, f);
    }
    void DrawSphere(const Mat3x4& m, float r, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawSphere(m, r, su, sv, l, f);
    }
    void DrawCapsule(const Mat3x4& m, float r, float h, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawCapsule(m, r, h, su, sv, l, f);
    }
    void DrawRuler(const Vec2& a, const Vec2& b, unsigned int d, unsigned int s, float t, const Vec4& c0,
                   const Vec4& c1, const Vec4& c2) override
    {
        if (mObject) mObject->DrawRuler(a, b, d, s, t, c0, c1, c2);
    }
    void DrawBox2D(const Vec2& a, const Vec2& b, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawBox2D(a, b, l, f);
    }
    void DrawText(const Vec2& p, const char* t, bool c, const Vec4& col, const float& s) override
    {
        if (mObject) mObject->DrawText(p, t, c, col, s);
    }
    void DrawText(const Vec3& p, const char* t, bool c, bool f, const Vec4& col, const float& s) override
    {
        if (mObject) mObject->DrawText(p, t, c, f, col, s);
    }
    void DrawTextProjected(const Vec3& p, const char* t, bool f, const Vec4& col, const float& s) override
    {
        if (mObject) mObject->DrawTextProjected(p, t, f, col, s);
    }
    void DrawCylinder(const Mat3x4& m, float rb, float rt, float h, bool cb, bool ct, int su, int sv, const Vec4& l,
                      const Vec4& f) override
    {
        if (mObject) mObject->DrawCylinder(m, rb, rt, h, cb, ct, su, sv, l, f);
    }
    void DrawDisk(const Mat3x4& m, float r, int su, int sv, const Vec4& l, const Vec4& f) override
    {
        if (mObject) mObject->DrawDisk(m, r, su, sv, l, f);
    }
    void ShowTexture(const galTexture& t, const Vec2& p, const Vec2& s, bool f) override
    {
        if (mObject) mObject->ShowTexture(t, p, s, f);
    }
    void HideTexture(const galTexture& t) override
    {
        if (mObject) mObject->HideTexture(t);
    }
    unsigned int GetCharWidth() override { return mObject ? mObject->GetCharWidth() : 0u; }
    unsigned int GetCharHeight() override { return mObject ? mObject->GetCharHeight() : 0u; }
};

} // namespace qor
