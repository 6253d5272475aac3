#include "gfx/visuals/CParticleList.h"

#include <cmath>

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

GVec3<float> Rotate(const GVec3<float>& v, float qx, float qy, float qz, float qw)
{
    // v + 2w (q x v) + 2 q x (q x v)
    const float tx = 2.f * (qy * v.z - qz * v.y);
    const float ty = 2.f * (qz * v.x - qx * v.z);
    const float tz = 2.f * (qx * v.y - qy * v.x);
    return {v.x + qw * tx + (qy * tz - qz * ty), v.y + qw * ty + (qz * tx - qx * tz),
            v.z + qw * tz + (qx * ty - qy * tx)};
}

} // namespace

CParticleList::~CParticleList() { FreeRecords(); }

void CParticleList::FreeRecords()
{
    for (CParticle*& p : mSlots) {
        vyn::mem::Delete(p);
        p = nullptr;
    }
    mSlots.clear();
    mCount = 0;
    mMaxParticles = 0;
}

bool CParticleList::Allocate(std::uint32_t maximum)
{
    FreeRecords();
    if (maximum > kMaxParticles)
        maximum = kMaxParticles;
    if (!mSlots.resize(maximum, nullptr))
        return false;
    for (CParticle*& p : mSlots) {
        p = vyn::mem::New<CParticle>();
        if (!p) {
            FreeRecords();
            return false;
        }
    }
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
    const std::uint32_t idxRoom = out.mIndices.size() / 6;
    const std::uint32_t posRoom = out.mPositions.size() / 4;
    const std::uint32_t colRoom = out.mColors.size() / 4;
    const std::uint32_t uvRoom = out.mTexCoords.size() / 4;
    for (std::uint32_t i = 0; i < mCount; ++i) {
        const CParticle& p = *mSlots[i];
        const std::uint32_t a = 4 * i;
        if (i < idxRoom) {
            const std::uint16_t b = static_cast<std::uint16_t>(baseVertex + a);
            const std::uint16_t idx[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                          static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 3),
                                          static_cast<std::uint16_t>(b + 2)};
            for (std::uint32_t k = 0; k < 6; ++k)
                out.mIndices[6 * i + k] = idx[k];
        }
        if (i < posRoom) {
            const float s = p.mSize.GetCurrent();
            GVec3<float> r{s * right.x, s * right.y, s * right.z};
            GVec3<float> u{s * up.x, s * up.y, s * up.z};
            if (p.mRotation != 0.f) {
                // Roll about the view axis.
                const float sh = std::sin(p.mRotation * 0.5f), ch = std::cos(p.mRotation * 0.5f);
                const float qx = -m(2, 0) * sh, qy = -m(2, 1) * sh, qz = -m(2, 2) * sh;
                r = Rotate(r, qx, qy, qz, ch);
                u = Rotate(u, qx, qy, qz, ch);
            }
            const GVec3<float>& P = p.mPosition;
            out.mPositions[a + 0] = {P.x - r.x - u.x, P.y - r.y - u.y, P.z - r.z - u.z};
            out.mPositions[a + 1] = {P.x + r.x - u.x, P.y + r.y - u.y, P.z + r.z - u.z};
            out.mPositions[a + 2] = {P.x - r.x + u.x, P.y - r.y + u.y, P.z - r.z + u.z};
            out.mPositions[a + 3] = {P.x + r.x + u.x, P.y + r.y + u.y, P.z + r.z + u.z};
        }
        if (i < uvRoom) {
            out.mTexCoords[a + 0] = {0.f, 1.f};
            out.mTexCoords[a + 1] = {1.f, 1.f};
            out.mTexCoords[a + 2] = {0.f, 0.f};
            out.mTexCoords[a + 3] = {1.f, 0.f};
        }
        if (i < colRoom) {
            const GVec3<float>& c = p.mColor.GetCurrent();
            const GVec4<unsigned char> rgba{ToByte(c.x), ToByte(c.y), ToByte(c.z), ToByte(p.mAlpha.GetCurrent())};
            for (std::uint32_t k = 0; k < 4; ++k)
                out.mColors[a + k] = rgba;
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
