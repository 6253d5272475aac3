// Sampled rotations decoded a batch of channels at a time: tan-quarter
// vectors of two keys and of a mean rotation become
// mean ⊗ shortest-arc(key a, key b, t). Each lane does the operations of the
// channel-at-a-time form (quatFromTanQuarterVector, interpolateShortest,
// the Hamilton product) in the same order, so the compiler can run the lanes
// side by side while every result keeps its bits: no fused or reordered
// arithmetic (the runtime builds without contraction or fast math).
#pragma once

#include "kxAnimChannels.h"

#include <cstdint>
#include <cstring>

namespace KX {

// The channel-at-a-time form, the reference of the batch.
inline QVP::Quat meanTimesShortest(const float a[3], const float b[3], const float mean[3], float t)
{
    const QVP::Quat m = quatFromTanQuarterVector(mean[0], mean[1], mean[2]);
    return m * interpolateShortest(quatFromTanQuarterVector(a[0], a[1], a[2]),
                                   quatFromTanQuarterVector(b[0], b[1], b[2]), t);
}

struct RotationBatch {
    static constexpr uint32_t kLanes = 8;

    // Inputs: the two keys' and the mean's tan-quarter vectors per lane,
    // filled by the caller (runFor fills the lanes it runs past the count).
    // Zeroing them on construction cost each decode a store of every lane.
    float ax[kLanes], ay[kLanes], az[kLanes];
    float bx[kLanes], by[kLanes], bz[kLanes];
    float mx[kLanes], my[kLanes], mz[kLanes];
    // Outputs.
    float ox[kLanes], oy[kLanes], oz[kLanes], ow[kLanes];

    // The first lanes, as many as the count rounds up to (kHalf or kLanes);
    // the lanes past the count are given zero inputs, which decode to finite
    // values. A channel set of a few bones leaves most of a full batch
    // empty: a batch of at most kHalf lanes runs half the width.
    static constexpr uint32_t kHalf = kLanes / 2;
    void runFor(uint32_t lanes, float t)
    {
        const uint32_t width = lanes <= kHalf ? kHalf : kLanes;
        for (uint32_t i = lanes; i < width; ++i)
            ax[i] = ay[i] = az[i] = bx[i] = by[i] = bz[i] = mx[i] = my[i] = mz[i] = 0.0f;
        if (width == kHalf)
            runHalf(t);
        else
            run(t);
    }

    // Every lane (each must be filled).
    void run(float t)
    {
        // The keys and the mean as quaternions.
        float qax[kLanes], qay[kLanes], qaz[kLanes], qaw[kLanes];
        float qbx[kLanes], qby[kLanes], qbz[kLanes], qbw[kLanes];
        float qmx[kLanes], qmy[kLanes], qmz[kLanes], qmw[kLanes];
        fromTanQuarter(ax, ay, az, qax, qay, qaz, qaw);
        fromTanQuarter(bx, by, bz, qbx, qby, qbz, qbw);
        fromTanQuarter(mx, my, mz, qmx, qmy, qmz, qmw);

        // The weights of the polynomial interpolation depend on t alone
        // besides the dot product.
        const float s1 = t;
        const float s0 = 1.0f - t;
        const float s1sq = s1 * s1;
        const float s0sq = s0 * s0;
        for (uint32_t i = 0; i < kLanes; ++i) {
            float d = qax[i] * qbx[i] + qay[i] * qby[i] + qaz[i] * qbz[i] + qaw[i] * qbw[i];
            // The shorter arc: the second key negated across hemispheres.
            const bool flip = d < 0.0f;
            const float b0 = flip ? -qbx[i] : qbx[i];
            const float b1 = flip ? -qby[i] : qby[i];
            const float b2 = flip ? -qbz[i] : qbz[i];
            const float b3 = flip ? -qbw[i] : qbw[i];
            d = flip ? -d : d;
            const float f = 1.0f / (1.0f + d);
            const float a = ((0.043199494f * d - 0.17836577f) * d + 0.56429297f) * d + 1.5709944f;
            const float b = ((-0.03465123f * d + 0.08610324f) * d + 0.5945658f) * d - 0.6461396f;
            const float c = ((-0.014393978f * d + 0.10792796f) * d - 0.1730437f) * d + 0.07949824f;
            const float e = ((0.0058487062f * d - 0.015671898f) * d + 0.014189627f) * d - 0.004354103f;
            const float w1 = f * (s1 * (a + s1sq * (b + s1sq * (c + s1sq * e))));
            const float w0 = f * (s0 * (a + s0sq * (b + s0sq * (c + s0sq * e))));
            const float rx = w0 * qax[i] + w1 * b0;
            const float ry = w0 * qay[i] + w1 * b1;
            const float rz = w0 * qaz[i] + w1 * b2;
            const float rw = w0 * qaw[i] + w1 * b3;
            // mean ⊗ residual.
            ox[i] = qmw[i] * rx + qmx[i] * rw + qmy[i] * rz - qmz[i] * ry;
            oy[i] = qmw[i] * ry + qmy[i] * rw + qmz[i] * rx - qmx[i] * rz;
            oz[i] = qmw[i] * rz + qmz[i] * rw + qmx[i] * ry - qmy[i] * rx;
            ow[i] = qmw[i] * rw - qmx[i] * rx - qmy[i] * ry - qmz[i] * rz;
        }
    }

    // The first kHalf lanes (each must be filled) in one vector each, the
    // same operations in the same order as run's loop (a loop of four lanes
    // the compiler would unroll whole and run lane by lane).
    void runHalf(float t)
    {
        F4 qax, qay, qaz, qaw, qbx, qby, qbz, qbw, qmx, qmy, qmz, qmw;
        fromTanQuarter4(load(ax), load(ay), load(az), qax, qay, qaz, qaw);
        fromTanQuarter4(load(bx), load(by), load(bz), qbx, qby, qbz, qbw);
        fromTanQuarter4(load(mx), load(my), load(mz), qmx, qmy, qmz, qmw);
        const float s1 = t;
        const float s0 = 1.0f - t;
        const float s1sq = s1 * s1;
        const float s0sq = s0 * s0;
        F4 d = qax * qbx + qay * qby + qaz * qbz + qaw * qbw;
        const I4 flip = d < 0.0f;
        const F4 b0 = flip ? -qbx : qbx;
        const F4 b1 = flip ? -qby : qby;
        const F4 b2 = flip ? -qbz : qbz;
        const F4 b3 = flip ? -qbw : qbw;
        d = flip ? -d : d;
        const F4 f = 1.0f / (1.0f + d);
        const F4 a = ((0.043199494f * d - 0.17836577f) * d + 0.56429297f) * d + 1.5709944f;
        const F4 b = ((-0.03465123f * d + 0.08610324f) * d + 0.5945658f) * d - 0.6461396f;
        const F4 c = ((-0.014393978f * d + 0.10792796f) * d - 0.1730437f) * d + 0.07949824f;
        const F4 e = ((0.0058487062f * d - 0.015671898f) * d + 0.014189627f) * d - 0.004354103f;
        const F4 w1 = f * (s1 * (a + s1sq * (b + s1sq * (c + s1sq * e))));
        const F4 w0 = f * (s0 * (a + s0sq * (b + s0sq * (c + s0sq * e))));
        const F4 rx = w0 * qax + w1 * b0;
        const F4 ry = w0 * qay + w1 * b1;
        const F4 rz = w0 * qaz + w1 * b2;
        const F4 rw = w0 * qaw + w1 * b3;
        store(ox, qmw * rx + qmx * rw + qmy * rz - qmz * ry);
        store(oy, qmw * ry + qmy * rw + qmz * rx - qmx * rz);
        store(oz, qmw * rz + qmz * rw + qmx * ry - qmy * rx);
        store(ow, qmw * rw - qmx * rx - qmy * ry - qmz * rz);
    }

private:
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    static F4 load(const float* p)
    {
        F4 v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    static void store(float* p, F4 v) { std::memcpy(p, &v, sizeof(v)); }
    [[gnu::always_inline]] static void fromTanQuarter4(F4 x, F4 y, F4 z, F4& qx, F4& qy, F4& qz, F4& qw)
    {
        const F4 m = x * x + y * y + z * z;
        const F4 f = 1.0f / (1.0f + m);
        qx = 2.0f * x * f;
        qy = 2.0f * y * f;
        qz = 2.0f * z * f;
        qw = (1.0f - m) * f;
    }
    // Inputs and outputs never overlap: said so, the lanes run side by side.
    [[gnu::always_inline]] static void fromTanQuarter(const float* __restrict x, const float* __restrict y,
                                                      const float* __restrict z, float* __restrict qx,
                                                      float* __restrict qy, float* __restrict qz, float* __restrict qw)
    {
        for (uint32_t i = 0; i < kLanes; ++i) {
            const float m = x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
            const float f = 1.0f / (1.0f + m);
            qx[i] = 2.0f * x[i] * f;
            qy[i] = 2.0f * y[i] * f;
            qz[i] = 2.0f * z[i] * f;
            qw[i] = (1.0f - m) * f;
        }
    }
};

} // namespace KX
