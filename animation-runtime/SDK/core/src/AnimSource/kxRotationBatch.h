// Sampled rotations decoded a batch of channels at a time: tan-quarter
// vectors of two keys and of a mean rotation become
// mean ⊗ shortest-arc(key a, key b, t). Each lane does the operations of the
// channel-at-a-time form (quatFromTanQuarterVector, interpolateShortest,
// the Hamilton product) in the same order, so the compiler can run the lanes
// side by side while every result keeps its bits: no fused or reordered
// arithmetic (the runtime builds without contraction or fast math).
#pragma once

#include "kxAnimChannels.h"
#include "kxLanes.h"

#include <cstdint>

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

        for (uint32_t i = 0; i < kLanes; ++i)
            shortestTimesMean(qax[i], qay[i], qaz[i], qaw[i], qbx[i], qby[i], qbz[i], qbw[i], qmx[i], qmy[i], qmz[i],
                              qmw[i], t, ox[i], oy[i], oz[i], ow[i]);
    }

    // The first kHalf lanes (each must be filled) in one vector each, the
    // same operations in the same order as run's loop (a loop of four lanes
    // the compiler would unroll whole and run lane by lane).
    void runHalf(float t)
    {
        F4 qax, qay, qaz, qaw, qbx, qby, qbz, qbw, qmx, qmy, qmz, qmw;
        fromTanQuarterLanes(loadLanes(ax), loadLanes(ay), loadLanes(az), qax, qay, qaz, qaw);
        fromTanQuarterLanes(loadLanes(bx), loadLanes(by), loadLanes(bz), qbx, qby, qbz, qbw);
        fromTanQuarterLanes(loadLanes(mx), loadLanes(my), loadLanes(mz), qmx, qmy, qmz, qmw);
        F4 rx, ry, rz, rw;
        shortestTimesMean(qax, qay, qaz, qaw, qbx, qby, qbz, qbw, qmx, qmy, qmz, qmw, t, rx, ry, rz, rw);
        storeLanes(ox, rx);
        storeLanes(oy, ry);
        storeLanes(oz, rz);
        storeLanes(ow, rw);
    }

private:
    // One lane, or four lanes in one vector: the shortest arc from key a to
    // key b at t, then mean ⊗ that. Written once for both widths so that
    // they keep the same operations in the same order.
    template <class V>
    [[gnu::always_inline]] static void shortestTimesMean(V qax, V qay, V qaz, V qaw, V qbx, V qby, V qbz, V qbw, V qmx,
                                                         V qmy, V qmz, V qmw, float t, V& ox, V& oy, V& oz, V& ow)
    {
        V d = qax * qbx + qay * qby + qaz * qbz + qaw * qbw;
        // The shorter arc: the second key negated across hemispheres.
        const auto flip = d < 0.0f;
        const V b0 = flip ? -qbx : qbx;
        const V b1 = flip ? -qby : qby;
        const V b2 = flip ? -qbz : qbz;
        const V b3 = flip ? -qbw : qbw;
        d = flip ? -d : d;
        V w0, w1;
        QVP::fastSlerpWeights(d, t, w0, w1);
        const V rx = w0 * qax + w1 * b0;
        const V ry = w0 * qay + w1 * b1;
        const V rz = w0 * qaz + w1 * b2;
        const V rw = w0 * qaw + w1 * b3;
        // mean ⊗ residual.
        ox = qmw * rx + qmx * rw + qmy * rz - qmz * ry;
        oy = qmw * ry + qmy * rw + qmz * rx - qmx * rz;
        oz = qmw * rz + qmz * rw + qmx * ry - qmy * rx;
        ow = qmw * rw - qmx * rx - qmy * ry - qmz * rz;
    }

    // A tan-quarter vector as a quaternion, for one lane or four.
    template <class V> [[gnu::always_inline]] static void fromTanQuarterLanes(V x, V y, V z, V& qx, V& qy, V& qz, V& qw)
    {
        const V m = x * x + y * y + z * z;
        const V f = 1.0f / (1.0f + m);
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
        for (uint32_t i = 0; i < kLanes; ++i)
            fromTanQuarterLanes(x[i], y[i], z[i], qx[i], qy[i], qz[i], qw[i]);
    }
};

} // namespace KX
