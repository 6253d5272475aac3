/*
 * Reads an emitter's settings from a resource document or a property table, emits bursts on a
 * timer and gives each new particle random starting values. Init reads the emission keys and hands
 * the rest to ParseParticleParameters; later Update takes slots from the particle list and
 * InitParticle fills them. Angles are kept in radians while documents and tables carry degrees, so
 * both readers convert once after reading. The emission interval is derived from the rate in
 * SetEmissionsPerSecond, which also resets the timer.
 */
#include "gfx/visuals/CParticleEmitter.h"

#include <cmath>

#include "gfx/math/FiniteValues.h"
#include "gfx/visuals/CParticleList.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/utils/CRandGenerator.h"

namespace qor::gfx {

namespace {

using THStr = vyn::HashString<vyn::CHStrMgrNS>;
constexpr float kPi = 3.1415927f;

// The bounds need not be in order: 5 and 2 with a draw of 0.5 give 3.5. Equal finite bounds give
// that value exactly.
float Between(float a, float b) { return a + vyn::utils::CRandGenerator::sRand() * (b - a); }

// A key that holds a number, converted to float; false when it is missing
// or of another kind.
bool ReadNumber(const res::CResLock& dict, const THStr& key, float& out)
{
    const res::CResLock node = dict(key);
    switch (node.GetType()) {
    case res::eFloat:
    case res::eInt:
    case res::eUnsigned: out = node.AsFloat(0.f); return true;
    default: return false;
    }
}

// Tests only that the key is present, not its kind as ReadNumber does. On false, out is untouched,
// so a member passed in keeps its earlier value.
bool ReadVec2(const res::CResLock& dict, const THStr& key, GVec2<float>& out)
{
    const res::CResLock node = dict(key);
    if (node.IsEmpty()) return false;
    out = node.AsVec2({0.f, 0.f});
    return true;
}

bool ReadVec3(const res::CResLock& dict, const THStr& key, GVec3<float>& out)
{
    const res::CResLock node = dict(key);
    if (node.IsEmpty()) return false;
    out = node.AsVec3({0.f, 0.f, 0.f});
    return true;
}

// For example (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A finite vector whose squares
// overflow also comes back unscaled.
GVec3<float> Normalised(const GVec3<float>& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero (or non-finite) direction stays as it is instead of turning
    // into NaNs that would reach every particle.
    if (!(len > 0.f) || !checks::Finite(len)) return v;
    return {v.x / len, v.y / len, v.z / len};
}

template <class T> bool RangedFinite(const CRangedValue<T>& value)
{
    // Key 0 is the starting value and 1 to 3 are the optional ones; bounds of a disabled key must
    // be finite too.
    for (unsigned k = 0; k < 4; ++k)
        if (!checks::Finite(value.GetRange(k).mMin) || !checks::Finite(value.GetRange(k).mMax)) return false;
    return true;
}

template <class T> T EntryOr(const CPropTable& table, std::uint32_t i, const T& def)
{
    const T* v = table.GetValueAs<T>(i);
    return v ? *v : def;
}

} // namespace

CParticleEmitter::CParticleEmitter() = default;

// On false nothing is rolled back: members read before the failing step keep their new values.
bool CParticleEmitter::Init(const res::CResLock& emitter)
{
    float rate = 0.f;
    GVec2<float> burst{0.f, 0.f};
    // The chain: each key is read only when the one before it was there.
    if (ReadNumber(emitter, THStr("emissions_per_second"), rate)) {
        mEmissionsPerSecond = rate;
        if (ReadVec2(emitter, THStr("particles_per_emission"), burst)) {
            // Checked before the casts below, since converting a float outside the integer's range
            // is undefined. The two bounds are not compared with each other.
            if (!checks::Finite(burst) || burst.x < 0.f || burst.y < 0.f || burst.x > float(kMaxBurst) ||
                burst.y > float(kMaxBurst))
                return false;
            mMinParticlesPerEmission = static_cast<std::int32_t>(burst.x);
            mMaxParticlesPerEmission = static_cast<std::int32_t>(burst.y);
            if (ReadVec3(emitter, THStr("emmision_area_min"), mAreaMin))
                (void)ReadVec3(emitter, THStr("emmision_area_max"), mAreaMax);
        }
    }
    // Tests the members, not what was just read, so values left in place by a broken chain are
    // covered as well.
    if (!checks::Finite(mEmissionsPerSecond) || !checks::Finite(mAreaMin) || !checks::Finite(mAreaMax)) return false;
    // Runs even when the rate key was absent, so the interval and timer always match the rate
    // member.
    SetEmissionsPerSecond(mEmissionsPerSecond);
    const res::CResLock particles = emitter(THStr("particles"));
    if (particles.GetType() != res::eDict) return false;
    return ParseParticleParameters(particles);
}

// Reads the keys in a fixed order and stops at the first one missing; ok carries that result
// through the whole chain.
bool CParticleEmitter::ParseParticleParameters(const res::CResLock& particles)
{
    GVec2<float> lifetime{0.f, 0.f}, speed{0.f, 0.f}, ax{0.f, 0.f}, ay{0.f, 0.f}, az{0.f, 0.f};
    bool ok = ReadVec2(particles, THStr("lifetime"), lifetime);
    if (ok) {
        mLifetimeMin = lifetime.x;
        mLifetimeMax = lifetime.y;
        ok = ReadVec2(particles, THStr("start_speed"), speed);
    }
    if (ok) {
        mStartSpeedMin = speed.x;
        mStartSpeedMax = speed.y;
        ok = ReadVec3(particles, THStr("direction"), mDirection);
    }
    // The inner assignment is intended: a missing key clears ok, which skips the later reads.
    if (ok && (ok = ReadVec2(particles, THStr("dir_rand_x"), ax))) {
        mAngleXMin = ax.x;
        mAngleXMax = ax.y;
    }
    if (ok && (ok = ReadVec2(particles, THStr("dir_rand_y"), ay))) {
        mAngleYMin = ay.x;
        mAngleYMax = ay.y;
    }
    if (ok && (ok = ReadVec2(particles, THStr("dir_rand_z"), az))) {
        mAngleZMin = az.x;
        mAngleZMax = az.y;
    }
    ok = ok && mSize.Init(particles, THStr("size")) && mColor.Init(particles, THStr("color")) &&
         mAlpha.Init(particles, THStr("alpha")) && mAcceleration.Init(particles, THStr("acceleration")) &&
         mRotationSpeed.Init(particles, THStr("rotation_speed"));
    // This and the conversion run whether or not the chain succeeded, so the checks below see a
    // scaled direction and angles in radians.
    mDirection = Normalised(mDirection);
    ConvertDirAngleToRadians();
    if (!ok) return false;
    // What the document gives must keep every particle finite and mortal.
    const float numbers[] = {mLifetimeMin, mLifetimeMax, mStartSpeedMin, mStartSpeedMax, mAngleXMin,
                             mAngleXMax,   mAngleYMin,   mAngleYMax,     mAngleZMin,     mAngleZMax};
    for (float f : numbers)
        if (!checks::Finite(f)) return false;
    // With both bounds in 0 to kMaxLifetime, a lifetime blended between them stays there too, in
    // whichever order they are given.
    if (!checks::Finite(mDirection) || mLifetimeMin < 0.f || mLifetimeMax < 0.f || mLifetimeMin > kMaxLifetime ||
        mLifetimeMax > kMaxLifetime)
        return false;
    return RangedFinite(mSize) && RangedFinite(mColor) && RangedFinite(mAlpha) && RangedFinite(mAcceleration) &&
           RangedFinite(mRotationSpeed);
}

// Expects a slot fresh from AddParticle, whose CParticle::Init has set age, rotation and the
// gravity link; none of these is touched here.
void CParticleEmitter::InitParticle(CParticle* particle) const
{
    if (!particle) return;
    CParticle& p = *particle;
    // Drawn first because the five properties at the end divide this lifetime into spans: with 6
    // and two enabled keys, the spans end at 3 and 6.
    p.mLifetime = Between(mLifetimeMin, mLifetimeMax);
    p.mPosition.x = Between(mAreaMin.x, mAreaMax.x);
    p.mPosition.y = Between(mAreaMin.y, mAreaMax.y);
    p.mPosition.z = Between(mAreaMin.z, mAreaMax.z);
    const float ax = Between(mAngleXMin, mAngleXMax);
    const float ay = Between(mAngleYMin, mAngleYMax);
    const float az = Between(mAngleZMin, mAngleZMax);
    const float speed = Between(mStartSpeedMin, mStartSpeedMax);

    // About x, then the fixed y axis, then the fixed z axis.
    const float cx = std::cos(ax * 0.5f), sx = std::sin(ax * 0.5f);
    const float cy = std::cos(ay * 0.5f), sy = std::sin(ay * 0.5f);
    const float cz = std::cos(az * 0.5f), sz = std::sin(az * 0.5f);
    // The three half-angle rotations multiplied into one quaternion. Zero angles give w = 1 and x
    // = y = z = 0, which leaves the direction unchanged.
    const float w = cx * cy * cz + sx * sy * sz;
    const float x = sx * cy * cz - cx * sy * sz;
    const float y = cx * sy * cz + sx * cy * sz;
    const float z = cx * cy * sz - sx * sy * cz;
    const GVec3<float>& d = mDirection;
    // The quaternion as a rotation matrix. With only az at 90 degrees, w and z are about 0.707, so
    // r00 is 0 and r10 is 1, and direction (1, 0, 0) turns into (0, 1, 0).
    const float r00 = 1.f - 2.f * (y * y + z * z), r01 = 2.f * (x * y - z * w), r02 = 2.f * (x * z + y * w);
    const float r10 = 2.f * (x * y + z * w), r11 = 1.f - 2.f * (x * x + z * z), r12 = 2.f * (y * z - x * w);
    const float r20 = 2.f * (x * z - y * w), r21 = 2.f * (y * z + x * w), r22 = 1.f - 2.f * (x * x + y * y);
    p.mDirection = {r00 * d.x + r01 * d.y + r02 * d.z, r10 * d.x + r11 * d.y + r12 * d.z,
                    r20 * d.x + r21 * d.y + r22 * d.z};
    // Rotation keeps length, so speed is the true starting speed for a unit direction; a zero
    // direction gives a particle with no starting velocity.
    p.mVelocity = {speed * p.mDirection.x, speed * p.mDirection.y, speed * p.mDirection.z};

    p.mSize.Init(mSize, p.mLifetime);
    p.mColor.Init(mColor, p.mLifetime);
    p.mAlpha.Init(mAlpha, p.mLifetime);
    p.mAcceleration.Init(mAcceleration, p.mLifetime);
    p.mRotationSpeed.Init(mRotationSpeed, p.mLifetime);
}

// Emits at most one burst per call, however large dt is, and returns true in every case, including
// when the list is full.
bool CParticleEmitter::Update(float dt, CParticleList& list)
{
    mAccumulatedTime += dt;
    if (!(mAccumulatedTime >= mEmissionInterval)) return true;
    // The bounds are checked at reading, so the difference cannot overflow.
    const std::int32_t span = mMaxParticlesPerEmission - mMinParticlesPerEmission;
    const float drawn =
        static_cast<float>(mMinParticlesPerEmission) + vyn::utils::CRandGenerator::sRand() * static_cast<float>(span);
    // The cast drops the fraction: bounds 2 and 5 with a draw of 0.5 give 3.5, hence 3 particles.
    const std::int32_t n = static_cast<std::int32_t>(drawn);
    for (std::int32_t i = 0; i < n; ++i) {
        const int slot = list.AddParticle();
        // A negative slot means the list is full. The rest of the burst is dropped, not postponed,
        // as the timer restarts below regardless.
        if (slot < 0) break;
        InitParticle(list.GetParticle(static_cast<std::uint32_t>(slot)));
    }
    // Time beyond the interval is not carried over: at an interval of 0.1, a step of 0.25 yields
    // one burst and the count restarts from 0.
    mAccumulatedTime = 0.f;
    return true;
}

void CParticleEmitter::SetEmissionsPerSecond(float rate)
{
    mEmissionsPerSecond = rate;
    if (rate > 0.f) {
        mEmissionInterval = 1.f / rate;
        // The timer starts full, so the first Update with a non-negative dt emits at once. A rate
        // of 4 gives an interval of 0.25.
        mAccumulatedTime = mEmissionInterval;
    } else {
        // Zero, negative and NaN rates all land here, as each fails the comparison above; the rate
        // member still keeps the given value.
        mEmissionInterval = kNever;
        mAccumulatedTime = 0.f;
    }
}

// Works in place, so it must run exactly once per set of freshly read degrees: 90 becomes about
// 1.571, and a second call would shrink that to about 0.027.
void CParticleEmitter::ConvertDirAngleToRadians()
{
    for (float* f : {&mAngleXMin, &mAngleXMax, &mAngleYMin, &mAngleYMax, &mAngleZMin, &mAngleZMax})
        *f = *f * kPi / 180.f;
}

// Looks at both bounds of all four keys because a minimum may exceed its maximum. Disabled keys
// count too, so the result can be larger than any size in use.
float CParticleEmitter::GetMaxParticleSize() const
{
    float m = mSize.GetRange(0).mMin;
    for (unsigned k = 0; k < 4; ++k) {
        m = std::fmax(m, mSize.GetRange(k).mMin);
        m = std::fmax(m, mSize.GetRange(k).mMax);
    }
    return m;
}

// The order and types of these entries are a contract with SetProperties, which finds two of them
// by name and type and takes the others by offset. An entry added or moved here needs the same
// change there.
bool CParticleEmitter::GetProperties(CPropTable& table) const
{
    (void)table.Add(THStr("Category"), THStr("Emmiter"));
    (void)table.Add(THStr("Emissions Per Second"), mEmissionsPerSecond);
    (void)table.Add(THStr("Particles Per Emission"), GVec2<int>{mMinParticlesPerEmission, mMaxParticlesPerEmission});
    (void)table.Add(THStr("Emission Area Min"), mAreaMin);
    (void)table.Add(THStr("Emission Area Max"), mAreaMax);
    (void)table.Add(THStr("Category"), THStr("Particles"));
    (void)table.Add(THStr("Life Time"), GVec2<float>{mLifetimeMin, mLifetimeMax});
    (void)table.Add(THStr("Start Speed"), GVec2<float>{mStartSpeedMin, mStartSpeedMax});
    (void)table.Add(THStr("Direction"), mDirection);
    // Undoes ConvertDirAngleToRadians, so the table shows degrees and SetProperties can convert
    // them again.
    const float toDeg = 180.f / kPi;
    (void)table.Add(THStr("Dir Random X"), GVec2<float>{mAngleXMin * toDeg, mAngleXMax * toDeg});
    (void)table.Add(THStr("Dir Random Y"), GVec2<float>{mAngleYMin * toDeg, mAngleYMax * toDeg});
    (void)table.Add(THStr("Dir Random Z"), GVec2<float>{mAngleZMin * toDeg, mAngleZMax * toDeg});
    mSize.GetProperties(table);
    mColor.GetProperties(table);
    mAlpha.GetProperties(table);
    mAcceleration.GetProperties(table);
    mRotationSpeed.GetProperties(table);
    return true;
}

bool CParticleEmitter::SetProperties(const CPropTable& table)
{
    // Entries after the anchors are taken by position: the group of each
    // ranged value is one "Category", eight bounds and three flags.
    constexpr std::uint32_t kRangedEntries = 12;
    const std::uint32_t a = table.Find(THStr("Emissions Per Second"), PropTypeOf<float>());
    const std::uint32_t o = table.Find(THStr("Life Time"), PropTypeOf<GVec2<float>>());
    // Covers the furthest index each anchor leads to. In a table with only this emitter's 72
    // entries, "Life Time" is at 6 and the last flag at 6 + 5 + 60 = 71. Nothing has been changed
    // yet when this fails.
    if (a == CPropTable::INVALID_PROPERTY || o == CPropTable::INVALID_PROPERTY || a + 3 >= table.GetSize() ||
        o + 5 + 5 * kRangedEntries >= table.GetSize())
        return false;
    const GVec2<float> zero2{0.f, 0.f};
    const GVec3<float> zero3{0.f, 0.f, 0.f};

    // Restarts the timer as well, so with a positive rate the next Update emits again.
    SetEmissionsPerSecond(EntryOr(table, a, 0.f));
    const GVec2<int> burst = EntryOr(table, a + 1, GVec2<int>{0, 0});
    // The same bounds as documents: the burst arithmetic stays in range.
    auto clampBurst = [](int v) { return v < 0 ? 0 : (v > kMaxBurst ? kMaxBurst : v); };
    // Out-of-range counts are clamped here, whereas Init rejects them.
    mMinParticlesPerEmission = clampBurst(burst.x);
    mMaxParticlesPerEmission = clampBurst(burst.y);
    mAreaMin = EntryOr(table, a + 2, zero3);
    mAreaMax = EntryOr(table, a + 3, zero3);

    const GVec2<float> life = EntryOr(table, o, zero2);
    mLifetimeMin = life.x;
    mLifetimeMax = life.y;
    const GVec2<float> speed = EntryOr(table, o + 1, zero2);
    mStartSpeedMin = speed.x;
    mStartSpeedMax = speed.y;
    mDirection = Normalised(EntryOr(table, o + 2, zero3));
    const GVec2<float> rx = EntryOr(table, o + 3, zero2), ry = EntryOr(table, o + 4, zero2),
                       rz = EntryOr(table, o + 5, zero2);
    mAngleXMin = rx.x, mAngleXMax = rx.y;
    mAngleYMin = ry.x, mAngleYMax = ry.y;
    mAngleZMin = rz.x, mAngleZMax = rz.y;
    // Passed by reference from group to group: mSize moves it from o + 5 to o + 17, its last flag,
    // and mColor continues from there. The calls must therefore follow the order used in
    // GetProperties.
    unsigned int index = o + 5; // the entry before the first group
    (void)mSize.SetProperties(table, index);
    (void)mColor.SetProperties(table, index);
    (void)mAlpha.SetProperties(table, index);
    (void)mAcceleration.SetProperties(table, index);
    (void)mRotationSpeed.SetProperties(table, index);
    // Must come after all six angles are assigned, since the table holds degrees.
    ConvertDirAngleToRadians();
    return true;
}

} // namespace qor::gfx
