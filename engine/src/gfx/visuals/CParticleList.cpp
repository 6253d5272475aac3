#include "gfx/visuals/CParticleList.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dtl/heapsort.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::gfx {

namespace {

// Particles live behind pointers, each record several cache lines: the
// loops ask for the record a few places ahead while they work on this one.
constexpr std::uint32_t kAhead = 6;

inline void PrefetchParticle(const CParticle* p)
{
    const auto* bytes = reinterpret_cast<const char*>(p);
    for (std::size_t at = 0; at < sizeof(CParticle); at += 64)
        __builtin_prefetch(bytes + at);
}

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

// A stream's first entry and stride, read out of its view once.
struct TStream {
    unsigned char* mAt;
    std::uint32_t mStride;
    explicit TStream(const dtl::TBaseStrideIterator& view) : mAt(view.mBegin), mStride(view.mStride) {}
};

// One entry written at a byte address; memcpy, as the stream's stride need
// not keep entries aligned.
template <class T>
void Put(unsigned char* at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
}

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
    mGravityStep = mGravity * dt;
    // The box and the count in locals: the stores into the particles cannot
    // then make the compiler reload them for every particle.
    GVec3<float> lo{kFloatMax, kFloatMax, kFloatMax};
    GVec3<float> hi{-kFloatMax, -kFloatMax, -kFloatMax};
    CParticle** slots = mSlots.data();
    std::uint32_t count = mCount;
    std::uint32_t i = 0;
    while (i < count) {
        CParticle* p = slots[i];
        if (i + kAhead < count)
            PrefetchParticle(slots[i + kAhead]);
        p->Update(dt);
        if (p->IsExpired()) {
            // The last live particle takes the slot and is updated next.
            --count;
            if (count > 0) {
                slots[i] = slots[count];
                slots[count] = p;
            }
            continue;
        }
        const GVec3<float>& pos = p->mPosition;
        lo = {std::fmin(lo.x, pos.x), std::fmin(lo.y, pos.y), std::fmin(lo.z, pos.z)};
        hi = {std::fmax(hi.x, pos.x), std::fmax(hi.y, pos.y), std::fmax(hi.z, pos.z)};
        ++i;
    }
    mCount = count;
    if (count == 0) {
        lo = {0.f, 0.f, 0.f};
        hi = {0.f, 0.f, 0.f};
    }
    mBoxMin = {lo.x - mMargin.x, lo.y - mMargin.y, lo.z - mMargin.z};
    mBoxMax = {hi.x + mMargin.x, hi.y + mMargin.y, hi.z + mMargin.z};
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
    // Each stream is walked by a byte pointer that steps one particle's
    // entries at a time: no multiplication by the stride per entry, and the
    // compiler sees the pointers are not the particles it reads.
    const TStream indices(out.mIndices), positions(out.mPositions), colors(out.mColors), texCoords(out.mTexCoords);
    unsigned char* idxAt = indices.mAt;
    unsigned char* posAt = positions.mAt;
    unsigned char* colAt = colors.mAt;
    unsigned char* uvAt = texCoords.mAt;
    // One particle's quad, into the streams that have room for it.
    const auto quad = [&](std::uint32_t i, bool toIdx, bool toPos, bool toUV, bool toCol) __attribute__((always_inline))
    {
        const CParticle& p = *mSlots[i];
        if (toIdx) {
            const std::uint16_t b = static_cast<std::uint16_t>(baseVertex + 4 * i);
            const std::uint16_t idx[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                          static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 3),
                                          static_cast<std::uint16_t>(b + 2)};
            for (std::uint32_t k = 0; k < 6; ++k)
                Put(idxAt + k * indices.mStride, idx[k]);
            idxAt += 6 * indices.mStride;
        }
        if (toPos) {
            const float s = p.mSize.GetCurrent();
            const float rotation = p.mRotation;
            const GVec3<float> P = p.mPosition;
            GVec3<float> r{s * right.x, s * right.y, s * right.z};
            GVec3<float> u{s * up.x, s * up.y, s * up.z};
            if (rotation != 0.f) {
                // Roll about the view axis.
                const float sh = std::sin(rotation * 0.5f), ch = std::cos(rotation * 0.5f);
                const float sc = 2.f * sh * ch, ss = 2.f * sh * sh;
                r = rightRoll.Rolled(s, sc, ss);
                u = upRoll.Rolled(s, sc, ss);
            }
            const std::uint32_t st = positions.mStride;
            Put(posAt, GVec3<float>{P.x - r.x - u.x, P.y - r.y - u.y, P.z - r.z - u.z});
            Put(posAt + st, GVec3<float>{P.x + r.x - u.x, P.y + r.y - u.y, P.z + r.z - u.z});
            Put(posAt + 2 * st, GVec3<float>{P.x - r.x + u.x, P.y - r.y + u.y, P.z - r.z + u.z});
            Put(posAt + 3 * st, GVec3<float>{P.x + r.x + u.x, P.y + r.y + u.y, P.z + r.z + u.z});
            posAt += 4 * st;
        }
        if (toUV) {
            const std::uint32_t st = texCoords.mStride;
            Put(uvAt, GVec2<float>{0.f, 1.f});
            Put(uvAt + st, GVec2<float>{1.f, 1.f});
            Put(uvAt + 2 * st, GVec2<float>{0.f, 0.f});
            Put(uvAt + 3 * st, GVec2<float>{1.f, 0.f});
            uvAt += 4 * st;
        }
        if (toCol) {
            const GVec3<float> c = p.mColor.GetCurrent();
            const GVec4<unsigned char> rgba{ToByte(c.x), ToByte(c.y), ToByte(c.z), ToByte(p.mAlpha.GetCurrent())};
            const std::uint32_t st = colors.mStride;
            for (std::uint32_t k = 0; k < 4; ++k)
                Put(colAt + k * st, rgba);
            colAt += 4 * st;
        }
    };
    // Every stream has room for the first particles; only past the shortest
    // one does each particle ask which have.
    std::uint32_t all = mCount;
    for (const std::uint32_t room : {idxRoom, posRoom, uvRoom, colRoom})
        all = room < all ? room : all;
    std::uint32_t i = 0;
    for (; i < all; ++i) {
        if (i + kAhead < all)
            PrefetchParticle(mSlots[i + kAhead]);
        quad(i, true, true, true, true);
    }
    for (; i < mCount; ++i)
        quad(i, i < idxRoom, i < posRoom, i < uvRoom, i < colRoom);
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
