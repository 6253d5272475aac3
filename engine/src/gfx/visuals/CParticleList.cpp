#include "gfx/visuals/CParticleList.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "dtl/heapsort.h"
#include "gfx/visuals/VisualQuads.h"
#include "numeric/vecmath.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::gfx {

namespace {

// Each record is several cache lines: the loops over the records ask for
// the one kAhead places on while they work on this one (measured faster
// than leaving the block's stream to the hardware alone).
constexpr std::uint32_t kAhead = 6;

// The lines that hold the first kSize bytes of a record.
template <std::size_t kSize = sizeof(CParticle)> inline void PrefetchRecord(const CParticle* p)
{
    const auto* bytes = reinterpret_cast<const char*>(p);
    for (std::size_t at = 0; at < kSize; at += 64) __builtin_prefetch(bytes + at);
    // The line of the last byte, where the record starts part way into a line.
    __builtin_prefetch(bytes + kSize - 1);
}

// A quad build reads a record only up to its colour.
constexpr std::size_t kQuadBytes = offsetof(CParticle, mColor) + sizeof(GVec3<float>);

using THStr = vyn::HashString<vyn::CHStrMgrNS>;

// A camera-facing vector v rolled about the view axis. Rolling by the
// rotation q = (a sin(h), cos(h)) with a the negated view axis and h half
// the angle takes v to v + 2 cos(h) sin(h) (a x v) + 2 sin(h)^2 a x (a x v):
// linear in v, so the two cross products of each corner vector are made
// once per build and each particle only weighs them.
struct TRollBasis {
    GVec3<float> mAxis;   // v
    GVec3<float> mCross;  // a x v
    GVec3<float> mCross2; // a x (a x v)

    TRollBasis(const GVec3<float>& v, const GVec3<float>& a)
        : mAxis(v), mCross(numeric::Cross(a, v)), mCross2(numeric::Cross(a, mCross))
    {}
    // The rolled vector, scaled by s: sc = 2 sin(h) cos(h), ss = 2 sin(h)^2.
    GVec3<float> Rolled(float s, float sc, float ss) const
    {
        return {s * (mAxis.x + sc * mCross.x + ss * mCross2.x), s * (mAxis.y + sc * mCross.y + ss * mCross2.y),
                s * (mAxis.z + sc * mCross.z + ss * mCross2.z)};
    }
};

// Out of line: removals are rare, and the copies would otherwise crowd the
// step loop's registers.
[[gnu::noinline]] void SwapRecords(CParticle& a, CParticle& b) { std::swap(a, b); }

// The weights of a roll by rotation about the view axis (see TRollBasis):
// false, leaving them, when there is no roll.
inline bool Roll(float rotation, float& sc, float& ss)
{
    if (rotation == 0.f) return false;
    const float sh = std::sin(rotation * 0.5f), ch = std::cos(rotation * 0.5f);
    sc = 2.f * sh * ch;
    ss = 2.f * sh * sh;
    return true;
}

// A stream's first entry and stride, read out of its view once.
struct TStream {
    unsigned char* mAt;
    std::uint32_t mStride;
    explicit TStream(const dtl::TBaseStrideIterator& view) : mAt(view.mBegin), mStride(view.mStride) {}
};

// One entry written at a byte address; memcpy, as the stream's stride need
// not keep entries aligned.
template <class T> void Put(unsigned char* at, const T& value) { std::memcpy(at, &value, sizeof(T)); }

} // namespace

CParticleList::~CParticleList() { FreeRecords(); }

void CParticleList::FreeRecords()
{
    for (std::uint32_t i = 0; i < mMaxParticles; ++i) mRecords[i].~CParticle();
    vyn::mem::Free(mRecords);
    mRecords = nullptr;
    mOrder.clear();
    mCount = 0;
    mMaxParticles = 0;
}

bool CParticleList::Allocate(std::uint32_t maximum)
{
    FreeRecords();
    if (maximum > kMaxParticles) maximum = kMaxParticles;
    if (maximum == 0) return true;
    if (!mOrder.resize(maximum, nullptr)) return false;
    // One block for every record, in slot order: a step and a quad build
    // walk it from front to back.
    void* block = vyn::mem::Alloc(static_cast<unsigned int>(sizeof(CParticle) * maximum), vyn::mem::kDefaultCategory);
    if (!block) {
        mOrder.clear();
        return false;
    }
    mRecords = static_cast<CParticle*>(block);
    for (std::uint32_t i = 0; i < maximum; ++i) ::new (static_cast<void*>(mRecords + i)) CParticle();
    mMaxParticles = maximum;
    return true;
}

bool CParticleList::Init(std::uint32_t maximum, std::uint32_t sorting, float largestSize, float gravity)
{
    mBoxMin = {quads::kFloatMax, quads::kFloatMax, quads::kFloatMax};
    mBoxMax = {-quads::kFloatMax, -quads::kFloatMax, -quads::kFloatMax};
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
    if (mCount >= mMaxParticles) return -1;
    mRecords[mCount].Init(mGravityStep);
    return static_cast<int>(mCount++);
}

bool CParticleList::Update(float dt)
{
    mGravityStep = mGravity * dt;
    // The box and the count in locals: the stores into the particles cannot
    // then make the compiler reload them for every particle. The box grows
    // by plain compares: it starts at finite bounds and only ever takes a
    // position that compared beyond it, so it never holds a NaN, and a
    // compare then keeps exactly what fmin and fmax would (a NaN position
    // compares false and leaves it).
    GVec3<float> lo{quads::kFloatMax, quads::kFloatMax, quads::kFloatMax};
    GVec3<float> hi{-quads::kFloatMax, -quads::kFloatMax, -quads::kFloatMax};
    CParticle* p = mRecords;
    CParticle* end = mRecords + mCount;
    while (p < end) {
        if (end - p > static_cast<std::ptrdiff_t>(kAhead)) PrefetchRecord(p + kAhead);
        p->Update(dt);
        if (p->IsExpired()) {
            // The last live particle takes the slot and is updated next; the
            // expired one goes to the first free slot.
            --end;
            if (end != p) SwapRecords(*p, *end);
            continue;
        }
        const GVec3<float>& pos = p->mPosition;
        lo = {pos.x < lo.x ? pos.x : lo.x, pos.y < lo.y ? pos.y : lo.y, pos.z < lo.z ? pos.z : lo.z};
        hi = {pos.x > hi.x ? pos.x : hi.x, pos.y > hi.y ? pos.y : hi.y, pos.z > hi.z ? pos.z : hi.z};
        ++p;
    }
    const auto count = static_cast<std::uint32_t>(end - mRecords);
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
    if (mCount < 2 || mSortingType == eNoSorting) return;
    // The order is found on pointers, as cheap to swap as slots; the records
    // then move once each, following the cycles of that order.
    CParticle** order = mOrder.data();
    for (std::uint32_t i = 0; i < mCount; ++i) order[i] = mRecords + i;
    if (mSortingType == eOldFirst)
        dtl::__heapsort(order, mCount, &SortOldFirst);
    else
        dtl::__heapsort(order, mCount, &SortNewFirst);
    for (std::uint32_t start = 0; start < mCount; ++start) {
        if (order[start] == mRecords + start) continue;
        // Slot j takes the particle now in slot order[j] until the cycle
        // comes back to its start, whose particle was set aside.
        const CParticle aside = mRecords[start];
        std::uint32_t j = start;
        for (;;) {
            const std::uint32_t from = static_cast<std::uint32_t>(order[j] - mRecords);
            order[j] = mRecords + j;
            if (from == start) {
                mRecords[j] = aside;
                break;
            }
            mRecords[j] = mRecords[from];
            j = from;
        }
    }
}

void CParticleList::WriteQuads(const GMat3x4<float>& m, std::uint16_t baseVertex, const TQuadStreams& out) const
{
    const GVec3<float> right{m(0, 0), m(0, 1), m(0, 2)};
    const GVec3<float> up{m(1, 0), m(1, 1), m(1, 2)};
    const GVec3<float> axis{-m(2, 0), -m(2, 1), -m(2, 2)};
    const TRollBasis rightRoll(right, axis);
    const TRollBasis upRoll(up, axis);
    const std::uint32_t count = mCount;
    const auto within = [count](std::uint32_t room) { return room < count ? room : count; };
    const std::uint32_t idxCount = within(out.mIndices.size() / 6);
    const std::uint32_t posCount = within(out.mPositions.size() / 4);
    const std::uint32_t colCount = within(out.mColors.size() / 4);
    const std::uint32_t uvCount = within(out.mTexCoords.size() / 4);
    // Each stream is walked by a byte pointer that steps one particle's
    // entries at a time, with no multiplication by the stride per entry.
    // Indices and texture coordinates depend on no particle: each is a loop
    // of its own, which leaves the registers of the loop that reads the
    // particles to positions and colours.
    {
        const TStream indices(out.mIndices);
        const std::uint32_t st = indices.mStride;
        unsigned char* at = indices.mAt;
        for (std::uint32_t i = 0; i < idxCount; ++i, at += 6 * st) {
            const std::uint16_t b = static_cast<std::uint16_t>(baseVertex + 4 * i);
            Put(at, b);
            Put(at + st, static_cast<std::uint16_t>(b + 1));
            Put(at + 2 * st, static_cast<std::uint16_t>(b + 2));
            Put(at + 3 * st, static_cast<std::uint16_t>(b + 1));
            Put(at + 4 * st, static_cast<std::uint16_t>(b + 3));
            Put(at + 5 * st, static_cast<std::uint16_t>(b + 2));
        }
    }
    {
        const TStream texCoords(out.mTexCoords);
        const std::uint32_t st = texCoords.mStride;
        unsigned char* at = texCoords.mAt;
        for (std::uint32_t i = 0; i < uvCount; ++i, at += 4 * st) {
            Put(at, GVec2<float>{0.f, 1.f});
            Put(at + st, GVec2<float>{1.f, 1.f});
            Put(at + 2 * st, GVec2<float>{0.f, 0.f});
            Put(at + 3 * st, GVec2<float>{1.f, 0.f});
        }
    }

    const TStream positions(out.mPositions), colors(out.mColors);
    const std::uint32_t posSt = positions.mStride, colSt = colors.mStride;
    unsigned char* posAt = positions.mAt;
    unsigned char* colAt = colors.mAt;
    // The records in a local: the byte stores may alias anything, and a
    // member would be read again after each of them.
    const CParticle* const records = mRecords;
    // One particle's corners and colour, into the streams that have room for
    // them; its roll (when it has turned) weighed by sc and ss. Everything
    // is read from the record before the first store.
    const auto quad = [&](std::uint32_t i, bool toPos, bool toCol, bool rolled, float sc, float ss)
        __attribute__((always_inline))
    {
        const CParticle& p = records[i];
        const float s = p.mSize.GetCurrent();
        const GVec3<float> P = p.mPosition;
        const GVec3<float> c = p.mColor.GetCurrent();
        const float alpha = p.mAlpha.GetCurrent();
        if (toPos) {
            GVec3<float> r{s * right.x, s * right.y, s * right.z};
            GVec3<float> u{s * up.x, s * up.y, s * up.z};
            if (rolled) {
                // Roll about the view axis.
                r = rightRoll.Rolled(s, sc, ss);
                u = upRoll.Rolled(s, sc, ss);
            }
            Put(posAt, GVec3<float>{P.x - r.x - u.x, P.y - r.y - u.y, P.z - r.z - u.z});
            Put(posAt + posSt, GVec3<float>{P.x + r.x - u.x, P.y + r.y - u.y, P.z + r.z - u.z});
            Put(posAt + 2 * posSt, GVec3<float>{P.x - r.x + u.x, P.y - r.y + u.y, P.z - r.z + u.z});
            Put(posAt + 3 * posSt, GVec3<float>{P.x + r.x + u.x, P.y + r.y + u.y, P.z + r.z + u.z});
            posAt += 4 * posSt;
        }
        if (toCol) {
            const GVec4<unsigned char> rgba{quads::ToByte(c.x), quads::ToByte(c.y), quads::ToByte(c.z),
                                            quads::ToByte(alpha)};
            for (std::uint32_t k = 0; k < 4; ++k) Put(colAt + k * colSt, rgba);
            colAt += 4 * colSt;
        }
    };
    // Both streams have room for the first particles; only past the shorter
    // one does each particle ask which has.
    const std::uint32_t both = posCount < colCount ? posCount : colCount;
    std::uint32_t i = 0;
    for (; i < both; ++i) {
        if (i + kAhead < both) PrefetchRecord<kQuadBytes>(records + i + kAhead);
        float sc = 0.f, ss = 0.f;
        const bool turned = Roll(records[i].mRotation, sc, ss);
        quad(i, true, true, turned, sc, ss);
    }
    const std::uint32_t either = posCount < colCount ? colCount : posCount;
    for (; i < either; ++i) {
        float sc = 0.f, ss = 0.f;
        const bool turned = i < posCount && Roll(records[i].mRotation, sc, ss);
        quad(i, i < posCount, i < colCount, turned, sc, ss);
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
    if (s == CPropTable::INVALID_PROPERTY || s + 2 >= table.GetSize()) return false;
    const std::uint32_t* sorting = table.GetValueAs<std::uint32_t>(s);
    const std::uint32_t* maximum = table.GetValueAs<std::uint32_t>(s + 1);
    const float* gravity = table.GetValueAs<float>(s + 2);
    mSortingType = sorting && *sorting <= eNewFirst ? static_cast<ESortingType>(*sorting) : eNoSorting;
    mGravity = gravity ? *gravity : 0.f;
    std::uint32_t wanted = maximum ? *maximum : 0u;
    if (wanted > kMaxParticles) wanted = kMaxParticles;
    if (wanted == mMaxParticles) return true;
    return Allocate(wanted);
}

} // namespace qor::gfx
