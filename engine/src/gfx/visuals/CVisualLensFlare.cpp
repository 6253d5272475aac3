/*
 * Draws a lens flare as a row of textured quads on the line from a light source's screen position
 * through the screen centre. Parse checks the document, creates the geometry and gives its subset
 * to the last material. The work on the quads is split: RebuildGeometry writes indices and texture
 * coordinates when the flares change, while WriteQuads writes positions and colours for the target
 * being drawn. Both rely on the same corner order and on mSubset. Update moves the bounds with the
 * owner's node, and the property methods share a fixed table layout.
 */
#include "gfx/visuals/CVisualLensFlare.h"

#include <cmath>
#include <cstdio>

#include "dtl/any.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScnObj.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/math/FiniteValues.h"
#include "gfx/visuals/CVisualFactory.h"
#include "gfx/visuals/LensFlareHelper.h"
#include "gfx/visuals/VisualQuads.h"
#include "sal/display/IDisplay.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::gfx {

namespace {

// Missing nodes and nodes of other types are refused here, so the defaults given to AsFloat and
// AsUnsigned do not hide them.
bool IsNumber(const res::CResLock& node)
{
    const res::EType t = node.GetType();
    return t == res::eFloat || t == res::eInt || t == res::eUnsigned;
}

} // namespace

CVisualLensFlare::~CVisualLensFlare()
{
    mFlares.clear();
    mGeometry.reset();
    mMaterials.clear();
}

const CVisual::HStr& CVisualLensFlare::GetClassType() { return gid_visLENSFLARE; }

bool CVisualLensFlare::RegisterFactory(CManager* manager)
{
    return manager && manager->RegisterVisualFactory(CVisualFactory<CVisualLensFlare>::Get().Record(GetClassType()));
}

// Fills a separate description and touches no member, so a refusal leaves the visual as it was.
bool CVisualLensFlare::ReadDesc(const res::CResLock& root, TDesc& out)
{
    if (root.GetType() != res::eDict) return false;
    const res::CResLock columns = root(gid_texture_columns);
    const res::CResLock rows = root(gid_texture_rows);
    // The grid is optional and counts only when both keys are present; with one of them missing,
    // the defaults of TDesc stay.
    if (!columns.IsEmpty() && !rows.IsEmpty()) {
        if (!IsNumber(columns) || !IsNumber(rows)) return false;
        out.mColumns = columns.AsUnsigned(0);
        out.mRows = rows.AsUnsigned(0);
        // RebuildGeometry divides by both numbers, so zero must not get through.
        if (out.mColumns == 0 || out.mRows == 0 || out.mColumns > kMaxGrid || out.mRows > kMaxGrid) return false;
    }
    // The flares are read after the grid because their cell numbers are checked against it.
    const res::CResLock flares = root(gid_flares);
    if (flares.IsEmpty() || !ReadFlares(flares, out.mColumns, out.mRows, out.mFlares)) return false;
    const res::CResLock size = root(gid_size);
    if (size.IsEmpty()) return false;
    out.mSize = size.AsVec3({0.f, 0.f, 0.f});
    // An infinite or NaN size would spread through Update into the box and the sphere.
    return checks::Finite(out.mSize.x) && checks::Finite(out.mSize.y) && checks::Finite(out.mSize.z);
}

// Reads the array into out, which is resized first and may be partly filled when false is
// returned. Position, size and cell must be numbers, while the colour merely has to be present.
// Cells count from 0, so a grid of 4 columns and 2 rows accepts 0 to 7.
bool CVisualLensFlare::ReadFlares(const res::CResLock& flares, std::uint32_t columns, std::uint32_t rows,
                                  dtl::svector<SFlare>& out)
{
    const std::uint32_t n = flares.GetCount();
    if (flares.GetType() != res::eArray || n > kMaxFlares || !out.resize(n)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const res::CResLock f = flares.ArrayVal(i);
        const res::CResLock pos = f(gid_pos), size = f(gid_size), color = f(gid_color), index = f(gid_texture_index);
        if (!IsNumber(pos) || !IsNumber(size) || color.IsEmpty() || !IsNumber(index)) return false;
        SFlare& flare = out[i];
        flare.pos = pos.AsFloat(0.f);
        flare.size = size.AsFloat(0.f);
        const GVec4<float> c = color.AsVec4({0.f, 0.f, 0.f, 0.f});
        flare.color = gal::TColor(c.x, c.y, c.z, c.w);
        flare.texture_index = index.AsUnsigned(0);
        // A cell outside the texture's grid would sample past its cells.
        if (!checks::Finite(flare.pos) || !checks::Finite(flare.size) || !checks::Finite(c.x) || !checks::Finite(c.y) ||
            !checks::Finite(c.z) || !checks::Finite(c.w) || flare.texture_index >= columns * rows)
            return false;
    }
    return true;
}

// Checks against the grid already stored in the visual, so mColumns and mRows must be set before
// the call.
bool CVisualLensFlare::ParseFlares(const res::CResLock& flares) { return ReadFlares(flares, mColumns, mRows, mFlares); }

bool CVisualLensFlare::Parse(res::CResLock root, CManager* manager)
{
    if (root.IsEmpty() || !manager) return false;
    // Validate, then build: a refused document makes no geometry.
    TDesc desc;
    if (!ReadDesc(root, desc)) return false;
    (void)_Init(manager, (mFlags & ~0xFu) | kUpdateEveryFrame | kGeneratesGeometry | kOwnMatrices);
    SetDirty();
    mSphere = TBoundingSphere<float>(GVec3<float>{0.f, 0.f, 0.f}, 0.f);
    // An inverted box stands for empty: the minimum starts above the maximum until Update sets
    // both from the source position.
    mBoxMin = {quads::kFloatMax, quads::kFloatMax, quads::kFloatMax};
    mBoxMax = {-quads::kFloatMax, -quads::kFloatMax, -quads::kFloatMax};
    IGraphicsRoot* api = manager->GetAPI();
    gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
    gal::CRenderManager* rm = render ? render->GetRenderManager() : nullptr;
    if (!rm) return false;
    mGeometry = rm->CreateGeometry(HStr("CVisualLensFlare"),
                                   gal::TResourceLoader(this, &CVisualLensFlare::RegenerateGeometry), dtl::any(), true);
    if (!mGeometry) return false;
    // The quads need a material to draw them.
    if (!_ParseMaterials(root) || mMaterials.empty()) return false;
    // Grid and flares have to be in place before InitializeGeometry, which writes the texture
    // coordinates from them.
    mColumns = desc.mColumns;
    mRows = desc.mRows;
    mSize = desc.mSize;
    if (!mFlares.resize(desc.mFlares.size())) return false;
    for (std::uint32_t i = 0; i < desc.mFlares.size(); ++i) mFlares[i] = desc.mFlares[i];
    // The loader callback found mGeometry still null during creation and added no subset, so this
    // call does it, now that the material list is filled as well.
    return InitializeGeometry();
}

// Adds the subset, fills it and hands it to the last material. Without a stored geometry it
// reports success, because failing would make the loader callback fail during creation.
bool CVisualLensFlare::InitializeGeometry()
{
    if (!mGeometry) return true;
    CMaterial* last = mMaterials.empty() ? nullptr : mMaterials.back().second.get();
    // A rebuild after a context loss makes the subset anew: the material
    // forgets the old one rather than drawing both.
    if (last && mSubset != gal::CGeometry::kNoSubSet) {
        auto& subsets = last->EditSubsets();
        // The position advances only when nothing was erased, because erasing moves the next entry
        // into place i.
        for (std::uint32_t i = 0; i < subsets.size();) {
            if (subsets[i] == mSubset)
                subsets.erase(subsets.begin() + i);
            else
                ++i;
        }
    }
    mSubset = mGeometry->AddSubSet(HStr(), dtl::TStrideConstIterator<unsigned char>());
    if (mSubset == gal::CGeometry::kNoSubSet) return false;
    (void)RebuildGeometry();
    if (last) (void)last->EditSubsets().push_back(mSubset);
    return true;
}

// Writes the parts that do not depend on the camera. It has to run again whenever the number of
// flares or a cell number changes. Each flare takes 4 vertices and 6 indices, so 5 flares need 20
// and 30.
bool CVisualLensFlare::RebuildGeometry()
{
    gal::CGeometry* geometry = mGeometry.get();
    if (!geometry || mSubset >= geometry->GetSubSetCount()) return false;
    const std::uint32_t n = mFlares.size();
    if (!geometry->ResizeSubset(mSubset, static_cast<std::uint16_t>(4 * n), 6 * n) || !geometry->Lock(4, mSubset))
        return false;
    galMesh mesh(geometry);
    galMeshData data = mesh.LockedData();
    const gal::CGeometryBuffer::TRange* range = geometry->GetRange();
    // Indices number the vertices of the whole buffer, not of the subset. With a range at 100 and
    // the subset at 20, first is 120 and flare 2 starts at vertex 128.
    const std::uint32_t first = (range ? range->mFirstVertex : 0u) + geometry->GetSubSet(mSubset).mFirstVertex;
    auto idx = data.Indices();
    auto uv = data.TexCoords(0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint16_t b = static_cast<std::uint16_t>(first + 4 * i);
        // A stream too short for this flare is skipped, so a buffer without indices or texture
        // coordinates is not written past its end.
        if (idx.size() >= 6 * (i + 1)) {
            // The corners are bottom left, bottom right, top left and top right. The two triangles
            // 0-1-2 and 1-3-2 share the edge between corners 1 and 2 and turn the same way.
            const std::uint16_t v[6] = {b,
                                        std::uint16_t(b + 1),
                                        std::uint16_t(b + 2),
                                        std::uint16_t(b + 1),
                                        std::uint16_t(b + 3),
                                        std::uint16_t(b + 2)};
            for (std::uint32_t k = 0; k < 6; ++k) idx[6 * i + k] = v[k];
        }
        if (uv.size() >= 4 * (i + 1)) {
            const std::uint32_t cell = mFlares[i].texture_index;
            // Cells run row by row from the top left. In a grid of 4 columns and 2 rows, cell 6 is
            // row 1, column 2, and covers 0.5 to 0.75 across and 0.5 to 1 down.
            const std::uint32_t row = cell / mColumns, column = cell - row * mColumns;
            const float left = float(column) / float(mColumns), right = float(column + 1) / float(mColumns);
            const float top = float(row) / float(mRows), bottom = float(row + 1) / float(mRows);
            uv[4 * i + 0] = {left, bottom};
            uv[4 * i + 1] = {right, bottom};
            uv[4 * i + 2] = {left, top};
            uv[4 * i + 3] = {right, top};
        }
    }
    return geometry->Unlock(false);
}

// Sets the vertex format before adding the subset. It works on the resource passed in, since
// mGeometry may not be stored yet.
bool CVisualLensFlare::RegenerateGeometry(gal::CResource* resource, const dtl::any&)
{
    auto* geometry = static_cast<gal::CGeometry*>(resource);
    if (!geometry || !geometry->Init(gal::Geometry::TriangleList, quads::kQuadFormat, gal::Buffer::Dynamic))
        return false;
    // The first run happens while the geometry is being created, before it
    // is stored: the subset is added once Parse holds it.
    return InitializeGeometry();
}

// Limits an edited count to kMaxEditedFlares, then resizes the buffer to match, because WriteQuads
// walks mFlares and expects four vertices for each entry.
bool CVisualLensFlare::OnMembersChange(std::uint32_t count)
{
    const std::uint32_t n = count < kMaxEditedFlares ? count : kMaxEditedFlares;
    (void)mFlares.resize(n);
    (void)RebuildGeometry();
    return true;
}

// Without an owner or a node the source sits at the origin.
GVec3<float> CVisualLensFlare::SourcePosition() const
{
    const CScnObj* owner = GetOwner();
    const CHierarchyNode* node = owner ? owner->GetNode() : nullptr;
    return node ? node->GetGlobal().mPos : GVec3<float>{0.f, 0.f, 0.f};
}

bool CVisualLensFlare::Update(float seconds)
{
    SetDirty();
    const GVec3<float> p = SourcePosition();
    // mSize is a half-extent: a source at (10, 0, 0) with size (1, 2, 3) gives a box from (9, -2,
    // -3) to (11, 2, 3).
    mBoxMin = {p.x - mSize.x, p.y - mSize.y, p.z - mSize.z};
    mBoxMax = {p.x + mSize.x, p.y + mSize.y, p.z + mSize.z};
    const GVec3<float> h{(mBoxMax.x - mBoxMin.x) * 0.5f, (mBoxMax.y - mBoxMin.y) * 0.5f,
                         (mBoxMax.z - mBoxMin.z) * 0.5f};
    mSphere = TBoundingSphere<float>(GVec3<float>{mBoxMin.x + h.x, mBoxMin.y + h.y, mBoxMin.z + h.z},
                                     std::fmax(h.x, std::fmax(h.y, h.z)));
    return CVisual::Update(seconds);
}

// The quads are already in pixels, so the visual supplies its own matrices and leaves world as the
// caller set it. The projection is the one WriteQuads stored last: it takes pixel (0, 0) to clip
// (-1, 1) and (width, height) to (1, -1). The pointers lead to members and last as long as the
// visual.
void CVisualLensFlare::GetTransformMatrices(const GMat3x4<float>*& world, const GMat3x4<float>*& view,
                                            const GMat4x4<float>*& projection) const
{
    (void)world;
    view = &mView;
    projection = &mProjection;
}

void CVisualLensFlare::GenerateGeometry(gal::CRenderTargetBase* target) const
{
    // The display the target's render API draws on.
    const gal::CRenderAPI* api = target ? target->GetRenderAPI() : nullptr;
    const sal::IDisplay* display = api ? api->GetDisplay() : nullptr;
    if (!target || !display) return;
    const int w = display->GetOrientedWidth(), h = display->GetOrientedHeight();
    // WriteQuads takes unsigned sizes and divides by them, so a negative or zero size stops here.
    if (w <= 0 || h <= 0) return;
    // The target's world-to-clip matrix already turns with the display when
    // it draws to the screen; the quads go back through the same clip space.
    (void)WriteQuads(target->GetWorld2View(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
}

bool CVisualLensFlare::WriteQuads(const GMat4x4<float>& m, std::uint32_t width, std::uint32_t height) const
{
    gal::CGeometry* geometry = mGeometry.get();
    if (!geometry || mSubset >= geometry->GetSubSetCount() || width == 0 || height == 0) return false;
    const GVec3<float> p = SourcePosition();
    float c[4];
    // Projects the source to clip space; the fourth component is the w used for the perspective
    // divide.
    for (unsigned i = 0; i < 4; ++i) c[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
    const float halfW = float(width / 2), halfH = float(height / 2), H = float(height);
    // A source behind the camera (w <= 0) projects through the eye to the
    // wrong side of the screen: no flare then.
    const bool visible = c[3] > 0.f;
    float sx = halfW, sy = halfH, k = 0.f;
    if (visible) {
        // On an 800 by 600 target, clip position (0.5, 0.5) with w = 1 gives pixel (600, 150). The
        // y term is subtracted because clip space points up and pixel rows go down.
        sx = (c[0] / c[3] + 1.f) * halfW;
        sy = (1.f - c[1] / c[3]) * halfH;
        // Distance from the centre in screen heights: pixel (600, 150) is 250 pixels away, so d is
        // about 0.42 and k about 0.58. k falls from 1 at the centre to 0 at one screen height.
        const float d = std::sqrt((halfW - sx) * (halfW - sx) + (halfH - sy) * (halfH - sy)) / H;
        k = d < 1.f ? 1.f - d : 0.f;
    }
    // The vector from the source to the centre. A flare with pos 0 sits on the source, 1 on the
    // centre and 2 mirrored beyond it: from (600, 150) that is (400, 300) and then (200, 450).
    const float dx = halfW - sx, dy = halfH - sy;
    // A hidden flare keeps its vertices, but with zero size and zero alpha, so the subset need not
    // be resized.
    const bool on = visible && LensFlareHelper::AreLensFlaresEnabled();

    if (!geometry->Lock(4, mSubset)) return false;
    galMesh mesh(geometry);
    galMeshData data = mesh.LockedData();
    auto pos = data.Positions();
    auto col = data.Colors();
    const std::uint32_t n = mFlares.size();
    for (std::uint32_t i = 0; i < n; ++i) {
        const SFlare& f = mFlares[i];
        // Half the quad's edge in pixels. With H = 600 and size 0.2 it is 60 when the source is at
        // the centre and 30 at one screen height or more.
        const float e = on ? H * f.size * (1.f + k) / 4.f : 0.f;
        // Squaring makes the alpha drop faster than the size: k = 0.5 leaves a quarter of it.
        const float fade = on ? k * k : 0.f;
        const float cx = sx + f.pos * dx, cy = sy + f.pos * dy;
        if (pos.size() >= 4 * (i + 1)) {
            // The corner order must match the texture coordinates in RebuildGeometry. With y
            // pointing down, cy + e is the bottom edge.
            pos[4 * i + 0] = {cx - e, cy + e, 0.1f};
            pos[4 * i + 1] = {cx + e, cy + e, 0.1f};
            pos[4 * i + 2] = {cx - e, cy - e, 0.1f};
            pos[4 * i + 3] = {cx + e, cy - e, 0.1f};
        }
        if (col.size() >= 4 * (i + 1)) {
            const GVec4<unsigned char> rgba{quads::ToByte(f.color.r), quads::ToByte(f.color.g),
                                            quads::ToByte(f.color.b), quads::ToByte(f.color.a * fade)};
            for (std::uint32_t v = 0; v < 4; ++v) col[4 * i + v] = rgba;
        }
    }
    (void)geometry->Unlock(false);
    // Pixels (y down) to clip space.
    mProjection = GMat4x4<float>{{2.f / float(width), 0, 0, -1, 0, -2.f / H, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}};
    return true;
}

bool CVisualLensFlare::GetProperties(CPropTable& table) const
{
    (void)table.Add(HStr("Size"), mSize);
    (void)table.Add(HStr("Flare Count"), static_cast<std::uint32_t>(mFlares.size()));
    // SetProperties finds these entries by position: two for the visual, then five for each flare
    // starting with its category. A change of order or number here must be made there too.
    for (std::uint32_t i = 0; i < mFlares.size(); ++i) {
        char title[32];
        std::snprintf(title, sizeof title, "Flare [%u]", i);
        (void)table.Add(HStr("Category"), HStr(title));
        (void)table.Add(HStr("Pos"), mFlares[i].pos);
        (void)table.Add(HStr("Size"), mFlares[i].size);
        (void)table.Add(HStr("Color"), mFlares[i].color);
        (void)table.Add(HStr("Texture Index"), mFlares[i].texture_index);
    }
    return true;
}

bool CVisualLensFlare::SetProperties(const CPropTable& table)
{
    // Flares have a Size entry as well, but theirs is a float; asking for the vector type picks
    // the visual's own.
    const std::uint32_t s = table.Find(HStr("Size"), PropTypeOf<GVec3<float>>());
    if (s == CPropTable::INVALID_PROPERTY) return false;
    auto modified = [&table](std::uint32_t i) { return i < table.GetSize() && table.GetFlags(i) != 0; };
    if (modified(s)) mSize = *table.GetValueAs<GVec3<float>>(s);
    for (std::uint32_t i = 0; i < mFlares.size(); ++i) {
        // Skips the size, the count and five entries for each earlier flare. With s = 0, flare 1
        // has its category at 7, then pos 8, size 9, colour 10 and cell 11.
        const std::uint32_t b = s + 2 + 5 * i;
        // A table with fewer flares than the visual leaves the remaining flares unchanged.
        if (b + 4 >= table.GetSize()) break;
        SFlare& f = mFlares[i];
        if (modified(b + 1)) {
            const float* v = table.GetValueAs<float>(b + 1);
            f.pos = v ? *v : 0.f;
        }
        if (modified(b + 2)) {
            const float* v = table.GetValueAs<float>(b + 2);
            f.size = v ? *v : 0.f;
        }
        if (modified(b + 3)) {
            const gal::TColor* v = table.GetValueAs<gal::TColor>(b + 3);
            f.color = v ? *v : gal::TColor(0.f, 0.f, 0.f, 0.f);
        }
        if (modified(b + 4)) {
            const std::uint32_t* v = table.GetValueAs<std::uint32_t>(b + 4);
            // A cell outside the grid is not taken.
            f.texture_index = v && *v < mColumns * mRows ? *v : 0u;
        }
    }
    // The count changes only when its entry was edited.
    if (modified(s + 1)) {
        const std::uint32_t* count = table.GetValueAs<std::uint32_t>(s + 1);
        // OnMembersChange rebuilds the buffer itself, so the call below is not needed on this
        // path. The flare edits were applied before, and those of flares cut off by a smaller
        // count go with them.
        return OnMembersChange(count ? *count : 0u);
    }
    (void)RebuildGeometry();
    return true;
}

} // namespace qor::gfx
