#pragma once
// The emitter of a particle system: a box from which bursts of particles
// leave along a randomised direction, and the ranged values every new
// particle draws its size, colour, alpha, acceleration and rotation speed
// from. Angles are held in radians (documents and inspection give degrees).
//
// Document form (the "emitter" dictionary of a "visPS" visual document):
//   .emissions_per_second f .particles_per_emission [min max]
//   .emmision_area_min [x y z] .emmision_area_max [x y z]
//   .particles { .lifetime [min max] .start_speed [min max] .direction [x y z]
//                .dir_rand_x [min max] .dir_rand_y .. .dir_rand_z ..
//                .size .color .alpha .acceleration .rotation_speed (ranged values) }
// The four emitter keys form a chain: the first missing one ends it and
// leaves that field and the later ones zero. Every particle key is required.
//
// Every draw uses the process-wide random generator. Main thread only.

#include <cstdint>

#include "gfx/visuals/CParticle.h"
#include "gfx/visuals/CRangedValue.h"
#include "numeric/vector.h"
#include "res/CResLock.h"

namespace qor {
class CPropTable;
}

namespace qor::gfx {

class CParticleList;

class CParticleEmitter {
public:
    // An interval that never elapses.
    static constexpr float kNever = 3.4028235e38f;
    // Bounds of what a document may give: beyond them a number is refused
    // rather than left to overflow the integer burst arithmetic or to make
    // particles that never die.
    static constexpr std::int32_t kMaxBurst = 0xFFFF;
    static constexpr float kMaxLifetime = 3600.f;

    CParticleEmitter();

    // Reads the emitter dictionary, then its "particles" dictionary. False
    // (the caller drops the emitter) when "particles" or one of its keys is
    // missing or unreadable, or when a number is not finite, a lifetime is
    // negative or above kMaxLifetime, or a burst bound lies outside
    // 0..kMaxBurst. The direction is normalised (a zero direction stays zero)
    // and the angles converted to radians whatever the outcome.
    [[nodiscard]] bool Init(const res::CResLock& emitter);
    [[nodiscard]] bool ParseParticleParameters(const res::CResLock& particles);

    // Draws a new particle's lifetime, position, direction, speed and values.
    void InitParticle(CParticle* particle) const;
    // Adds dt to the accumulated time; when it reaches the interval, emits
    // one burst (as many as the list has room for) and restarts from 0.
    // True.
    bool Update(float dt, CParticleList& list);

    // A positive rate fires at the next update and then every 1 / rate
    // seconds; any other rate (or NaN) never fires.
    void SetEmissionsPerSecond(float rate);
    void ConvertDirAngleToRadians();
    // The largest of the eight size bounds, enabled or not.
    float GetMaxParticleSize() const;

    // Inspection: the "Emmiter" and "Particles" groups, angles in degrees.
    bool GetProperties(CPropTable& table) const;
    // Reads them back from a table laid out as GetProperties writes it. A
    // table without the "Emissions Per Second" or "Life Time" anchors, or too
    // short for the layout after them, changes nothing and gives false.
    [[nodiscard]] bool SetProperties(const CPropTable& table);

    float mEmissionsPerSecond = 0.f;
    std::int32_t mMinParticlesPerEmission = 0;
    std::int32_t mMaxParticlesPerEmission = 0;
    float mEmissionInterval = 0.f;
    float mAccumulatedTime = 0.f;
    GVec3<float> mAreaMin{0.f, 0.f, 0.f};
    GVec3<float> mAreaMax{0.f, 0.f, 0.f};
    float mLifetimeMin = 0.f, mLifetimeMax = 0.f;
    float mStartSpeedMin = 0.f, mStartSpeedMax = 0.f;
    GVec3<float> mDirection{0.f, 0.f, 0.f};
    float mAngleXMin = 0.f, mAngleXMax = 0.f;
    float mAngleYMin = 0.f, mAngleYMax = 0.f;
    float mAngleZMin = 0.f, mAngleZMax = 0.f;
    CRangedValue<float> mSize;
    CRangedValue<GVec3<float>> mColor;
    CRangedValue<float> mAlpha;
    CRangedValue<float> mAcceleration;
    CRangedValue<float> mRotationSpeed;
};

} // namespace qor::gfx
