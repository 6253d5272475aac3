#include "gfx/visuals/CParticleList.h"

#include <cmath>
#include <new>

#include "dtl/heapsort.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::gfx {

namespace {

using THStr = vyn::HashString<vyn::CHStrMgrNS>;
constexpr float kFloatMax = 3.4028235e38f;

// A colour channel in 0..1 as a byte: values beyond the range saturate
// rather than keep the low eight bits of a larger integer (1.2 would
// otherwise wrap to 50).
unsigned char ToByte(float v)
{
    const float scaled = v * 255.f;
    if (!(scaled > 0.f))
        return 0;
    if (scaled >= 255.f)
        return 255;
    return static_cast<unsigned char>(scaled);
}

GVec3<float> Cross(const GVec3<float>& a, const GVec3<float>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A camera-facing vector v rolled about the view axis. Rolling by the
// rotation q = (a sin(h), cos(h)) with a the negated view axis and h half
// the angle takes v to v + 2 cos(h) sin(h) (a x v) + 2 sin(h)^2 a x (a x v):
// linear in v, so the two cross products of each corner vector are made
// once per build and each particle only weighs them.
struct TRollBasis {
    GVec3<float> mAxis;  // v
    GVec3<float> mCross; // a x v
    GVec3<float> mCross2; // a x (a x v)

    TRollBasis(const GVec3<float>& v, const GVec3<float>& a) : mAxis(v), mCross(Cross(a, v)), mCross2(Cross(a, mCross))
    {
    }
    // The rolled vector, scaled by s: sc = 2 sin(h) cos(h), ss = 2 sin(h)^2.
    GVec3<float> Rolled(float s, float sc, float ss) const
    {
        return {s * (mAxis.x + sc * mCross.x + ss * mCross2.x), s * (mAxis.y + sc * mCross.y + ss * mCross2.y),
                s * (mAxis.z + sc * mCross.z + ss * mCross2.z)};
    }
};

} // namespace

CParticleList::~CParticleList() { FreeRecords(); }

void CParticleList::FreeRecords()
{
    for (std::uint32_t i = 0; i < mMaxParticles; ++i)
        mRecords[i].~CParticle();
    vyn::mem::Free(mRecords);
    mRecords = nullptr;
    mSlots.clear();
    mCount = 0;
    mMaxParticles = 0;
}

bool CParticleList::Allocate(std::uint32_t maximum)
{
    FreeRecords();
    if (maximum > kMaxParticles)
        maximum = kMaxParticles;
    if (maximum == 0)
        return true;
    if (!mSlots.resize(maximum, nullptr))
        return false;
    // One block for every record: a step walks them in slot order, which
    // starts out (and mostly stays) the order of the block.
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(CParticle) * maximum), vyn::mem::kDefaultCategory);
    if (!block) {
        mSlots.clear();
        return false;
    }
    mRecords = static_cast<CParticle*>(block);
    for (std::uint32_t i = 0; i < maximum; ++i)
        mSlots[i] = ::new (static_cast<void*>(mRecords + i)) CParticle();
    mMaxParticles = maximum;
    return true;
}

bool CParticleList::Init(std::uint32_t maximum, std::uint32_t sorting, float largestSize, float gravity)
{
    mBoxMin = {kFloatMax, kFloatMax, kFloatMax};
    mBoxMax = {-kFloatMax, -kFloatMax, -kFloatMax};
    mSphereCenter = {0.f, 0.f, 0.f};
    mSphereRadius = 0.f;
    mGravityStep = 0.f;
    mSortingType = sorting <= eNewFirst ? static_cast<ESortingType>(sorting) : eNoSorting;
    mGravity = gravity;
    SetMargin(largestSize * 0.5f);
    return Allocate(maximum);
}

int CParticleList::AddParticle()
{
    if (mCount >= mMaxParticles)
        return -1;
    mSlots[mCount]->Init(mGravityStep);
    return static_cast<int>(mCount++);
}

bool CParticleList::Update(float dt)
{
    mBoxMin = {kFloatMax, kFloatMax, kFloatMax};
    mBoxMax = {-kFloatMax, -kFloatMax, -kFloatMax};
    mGravityStep = mGravity * dt;
    std::uint32_t i = 0;
    while (i < mCount) {
        CParticle* p = mSlots[i];
        p->Update(dt);
        if (p->IsExpired()) {
            // The last live particle takes the slot and is updated next.
            --mCount;
            if (mCount > 0) {
                mSlots[i] = mSlots[mCount];
                mSlots[mCount] = p;
            }
            continue;
        }
        const GVec3<float>& pos = p->mPosition;
        mBoxMin = {std::fmin(mBoxMin.x, pos.x), std::fmin(mBoxMin.y, pos.y), std::fmin(mBoxMin.z, pos.z)};
        mBoxMax = {std::fmax(mBoxMax.x, pos.x), std::fmax(mBoxMax.y, pos.y), std::fmax(mBoxMax.z, pos.z)};
        ++i;
    }
    if (mCount == 0) {
        mBoxMin = {0.f, 0.f, 0.f};
        mBoxMax = {0.f, 0.f, 0.f};
    }
    mBoxMin = {mBoxMin.x - mMargin.x, mBoxMin.y - mMargin.y, mBoxMin.z - mMargin.z};
    mBoxMax = {mBoxMax.x + mMargin.x, mBoxMax.y + mMargin.y, mBoxMax.z + mMargin.z};
    const GVec3<float> h{(mBoxMax.x - mBoxMin.x) * 0.5f, (mBoxMax.y - mBoxMin.y) * 0.5f,
                         (mBoxMax.z - mBoxMin.z) * 0.5f};
    mSphereCenter = {mBoxMin.x + h.x, mBoxMin.y + h.y, mBoxMin.z + h.z};
    mSphereRadius = std::fmax(h.x, std::fmax(h.y, h.z));
    return true;
}

void CParticleList::Sort()
{
    if (mCount < 2)
        return;
    if (mSortingType == eOldFirst)
        dtl::__heapsort(mSlots.data(), mCount, &SortOldFirst);
    else if (mSortingType == eNewFirst)
        dtl::__heapsort(mSlots.data(), mCount, &SortNewFirst);
}

void CParticleList::WriteQuads(const GMat3x4<float>& m, std::uint16_t baseVertex, const TQuadStreams& out) const
{
    const GVec3<float> right{m(0, 0), m(0, 1), m(0, 2)};
    const GVec3<float> up{m(1, 0), m(1, 1), m(1, 2)};
    const GVec3<float> axis{-m(2, 0), -m(2, 1), -m(2, 2)};
    const TRollBasis rightRoll(right, axis);
    const TRollBasis upRoll(up, axis);
    const std::uint32_t idxRoom = out.mIndices.size() / 6;
    const std::uint32_t posRoom = out.mPositions.size() / 4;
    const std::uint32_t colRoom = out.mColors.size() / 4;
    const std::uint32_t uvRoom = out.mTexCoords.size() / 4;
    // Local copies: the compiler cannot tell that the stores through the
    // streams leave the stream views and the particles alone, and would
    // otherwise load them again after every store.
    const dtl::TStrideIterator<std::uint16_t> indices = out.mIndices;
    const dtl::TStrideIterator<GVec3<float>> positions = out.mPositions;
    const dtl::TStrideIterator<GVec4<unsigned char>> colors = out.mColors;
    const dtl::TStrideIterator<GVec2<float>> texCoords = out.mTexCoords;
    for (std::uint32_t i = 0; i < mCount; ++i) {
        const CParticle& p = *mSlots[i];
        const float s = p.mSize.GetCurrent();
        const float rotation = p.mRotation;
        const GVec3<float> P = p.mPosition;
        const GVec3<float> c = p.mColor.GetCurrent();
        const float alpha = p.mAlpha.GetCurrent();
        const std::uint32_t a = 4 * i;
        if (i < idxRoom) {
            const std::uint16_t b = static_cast<std::uint16_t>(baseVertex + a);
            const std::uint16_t idx[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                          static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 3),
                                          static_cast<std::uint16_t>(b + 2)};
            for (std::uint32_t k = 0; k < 6; ++k)
                indices[6 * i + k] = idx[k];
        }
        if (i < posRoom) {
            GVec3<float> r{s * right.x, s * right.y, s * right.z};
            GVec3<float> u{s * up.x, s * up.y, s * up.z};
            if (rotation != 0.f) {
                // Roll about the view axis.
                const float sh = std::sin(rotation * 0.5f), ch = std::cos(rotation * 0.5f);
                const float sc = 2.f * sh * ch, ss = 2.f * sh * sh;
                r = rightRoll.Rolled(s, sc, ss);
                u = upRoll.Rolled(s, sc, ss);
            }
            positions[a + 0] = {P.x - r.x - u.x, P.y - r.y - u.y, P.z - r.z - u.z};
            positions[a + 1] = {P.x + r.x - u.x, P.y + r.y - u.y, P.z + r.z - u.z};
            positions[a + 2] = {P.x - r.x + u.x, P.y - r.y + u.y, P.z - r.z + u.z};
            positions[a + 3] = {P.x + r.x + u.x, P.y + r.y + u.y, P.z + r.z + u.z};
        }
        if (i < uvRoom) {
            texCoords[a + 0] = {0.f, 1.f};
            texCoords[a + 1] = {1.f, 1.f};
            texCoords[a + 2] = {0.f, 0.f};
            texCoords[a + 3] = {1.f, 0.f};
        }
        if (i < colRoom) {
            const GVec4<unsigned char> rgba{ToByte(c.x), ToByte(c.y), ToByte(c.z), ToByte(alpha)};
            for (std::uint32_t k = 0; k < 4; ++k)
                colors[a + k] = rgba;
        }
    }
}

bool CParticleList::GetProperties(CPropTable& table) const
{
    (void)table.Add(THStr("Category"), THStr("Particles"));
    (void)table.Add(THStr("Sorting Type"), static_cast<std::uint32_t>(mSortingType));
    (void)table.Add(THStr("Max Particles"), mMaxParticles);
    (void)table.Add(THStr("Gravity"), mGravity);
    return true;
}

bool CParticleList::SetProperties(const CPropTable& table)
{
    const std::uint32_t s = table.Find(THStr("Sorting Type"), PropTypeOf<std::uint32_t>());
    if (s == CPropTable::INVALID_PROPERTY || s + 2 >= table.GetSize())
        return false;
    const std::uint32_t* sorting = table.GetValueAs<std::uint32_t>(s);
    const std::uint32_t* maximum = table.GetValueAs<std::uint32_t>(s + 1);
    const float* gravity = table.GetValueAs<float>(s + 2);
    mSortingType = sorting && *sorting <= eNewFirst ? static_cast<ESortingType>(*sorting) : eNoSorting;
    mGravity = gravity ? *gravity : 0.f;
    std::uint32_t wanted = maximum ? *maximum : 0u;
    if (wanted > kMaxParticles)
        wanted = kMaxParticles;
    if (wanted == mMaxParticles)
        return true;
    return Allocate(wanted);
}

} // namespace qor::gfx
