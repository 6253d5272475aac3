#pragma once
// The particles of a particle system: a fixed number of slots, each a
// record in one block allocated once, slot i the block's record i; the live
// ones packed in slots 0 .. count - 1; their bounds; and the quads that draw
// them facing the camera.
//
// Main thread only.

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gfx/visuals/CParticle.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor {
class CPropTable;
}

namespace qor::gfx {

class CParticleList {
public:
    enum ESortingType : std::uint32_t { eNoSorting = 0, eOldFirst = 1, eNewFirst = 2 };

    // Documents give at most this many slots.
    static constexpr std::uint32_t kMaxDocumentParticles = 100;
    // The quads' subset counts its vertices in 16 bits, four per particle:
    // no list holds more particles than can be drawn.
    static constexpr std::uint32_t kMaxParticles = 0xFFFFu / 4u;

    // The four output streams of a quad build, each with room for four
    // vertices (six indices) per live particle.
    struct TQuadStreams {
        dtl::TStrideIterator<unsigned short> mIndices;
        dtl::TStrideIterator<GVec3<float>> mPositions;
        dtl::TStrideIterator<GVec4<unsigned char>> mColors;
        dtl::TStrideIterator<GVec2<float>> mTexCoords;
    };

    CParticleList() = default;
    ~CParticleList();
    CParticleList(const CParticleList&) = delete;
    CParticleList& operator=(const CParticleList&) = delete;

    // Empty box, no particles, maximum (capped at kMaxParticles) slots each
    // with a fresh record; the margin is half the largest size. A sorting
    // type above 2 becomes 0. False when the records cannot be had (the list
    // is then left with no slots).
    [[nodiscard]] bool Init(std::uint32_t maximum, std::uint32_t sorting, float largestSize, float gravity);

    // Makes the record of the next free slot live and returns its slot, or
    // -1 when every slot is taken.
    int AddParticle();
    // The record of a slot. Records stay in their slots: removals and sorts
    // move particles between records, so a pointer names a slot, not a
    // particle.
    CParticle* GetParticle(std::uint32_t slot) const { return slot < mMaxParticles ? mRecords + slot : nullptr; }

    // Moves every live particle by dt, removes the expired ones (the last
    // live particle takes the freed slot and is updated in the same pass),
    // and recomputes the box (widened by the margin) and the sphere. True.
    bool Update(float dt);

    // Sorts the live slots by the sorting type (two or more particles).
    void Sort();
    // Writes the quads of the live particles in slot order: four vertices
    // (first at baseVertex, the caller's first vertex in its buffer) and six
    // indices each, facing the camera of the world-to-camera matrix m. The
    // streams must hold 4 x count vertices and 6 x count indices.
    void WriteQuads(const GMat3x4<float>& m, std::uint16_t baseVertex, const TQuadStreams& out) const;

    // Inspection: "Category", "Sorting Type", "Max Particles", "Gravity".
    bool GetProperties(CPropTable& table) const;
    // Reads them back. A different maximum drops every live particle and
    // reallocates the slots; one above kMaxParticles is capped there. A
    // table without the "Sorting Type" anchor or too short changes nothing
    // and gives false.
    [[nodiscard]] bool SetProperties(const CPropTable& table);

    void SetMargin(float margin) { mMargin = {margin, margin, margin}; }

    std::uint32_t GetCount() const { return mCount; }
    std::uint32_t GetMaxParticles() const { return mMaxParticles; }
    ESortingType GetSortingType() const { return mSortingType; }
    float GetGravity() const { return mGravity; }
    const float& GetGravityStep() const { return mGravityStep; }
    const GVec3<float>& GetMargin() const { return mMargin; }

    GVec3<float> mBoxMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    GVec3<float> mBoxMax{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    GVec3<float> mSphereCenter{0.f, 0.f, 0.f};
    float mSphereRadius = 0.f;

private:
    [[nodiscard]] bool Allocate(std::uint32_t maximum);
    void FreeRecords();

    float mGravity = 0.f;
    float mGravityStep = 0.f;
    ESortingType mSortingType = eNoSorting;
    std::uint32_t mMaxParticles = 0;
    std::uint32_t mCount = 0;
    GVec3<float> mMargin{0.f, 0.f, 0.f};
    CParticle* mRecords = nullptr; // mMaxParticles records in one block, in slot order
    // A sort's scratch: the records in their new order before they move.
    dtl::svector<CParticle*> mOrder;
};

} // namespace qor::gfx
