// Fixtures for the clip tests: analytic bone curves, a rig-to-animation map
// built from an encoder's channel lists, and pos-quat output buffers.
#pragma once

#include "KxBundle.h"

#include "QVBuffer.h"
#include "QVVector3.h"
#include "kxRigToAnimMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kxtest {

inline QVP::Quat axisAngle(float ax, float ay, float az, float angle)
{
    const float n = std::sqrt(ax * ax + ay * ay + az * az);
    const float s = std::sin(angle / 2) / n;
    return QVP::Quat(ax * s, ay * s, az * s, std::cos(angle / 2));
}

// Channel c of the analytic clip at time s (seconds): channel 0 never moves,
// 1 moves and turns, 2 only turns, 3 only moves.
inline QVP::Vector3 curvePos(uint32_t c, float s)
{
    switch (c) {
    case 1: return QVP::Vector3(std::sin(s), std::cos(2 * s), 0.5f * s, 0);
    case 3: return QVP::Vector3(0.2f, -0.3f * s * s, 1.0f + 0.1f * s, 0);
    default: return QVP::Vector3(0.1f * float(c), 0.25f, -0.5f, 0);
    }
}

inline QVP::Quat curveQuat(uint32_t c, float s)
{
    switch (c) {
    case 1: return axisAngle(1, 2, 3, 1.3f * s);
    case 2: return axisAngle(0, 1, 0, -2.0f * s + 0.4f);
    default: return axisAngle(1, 0, 1, 0.3f + 0.2f * float(c));
    }
}

inline QVP::Vector3 trajectoryPos(float s) { return QVP::Vector3(s, 0.0f, 0.2f * s * s, 0); }
inline QVP::Quat trajectoryQuat(float s) { return axisAngle(0, 1, 0, 0.5f * s); }

// A map over numRigChannels rig channels that drives rig channel c + 1 from
// animation channel c, with compression tables 0 and 1 of each kind listing
// (c + 1, its index in the list).
inline AlignedBlock buildClipMap(uint32_t numRigChannels, uint32_t numAnimChannels,
                                 const std::vector<std::vector<uint16_t>>& posTables,
                                 const std::vector<std::vector<uint16_t>>& quatTables)
{
    const QVP::Memory::Format f = KX::RigToAnimMap::getMemoryRequirements(numAnimChannels, numRigChannels);
    AlignedBlock b(nullptr, f.size);
    QVP::Memory::Resource r{b.data(), f};
    KX::RigToAnimMap* m = KX::RigToAnimMap::init(r, numAnimChannels, numRigChannels);
    EXPECT_NE(m, nullptr);
    for (uint32_t c = 0; c < numAnimChannels; ++c)
        EXPECT_TRUE(m->setEntry(c, uint16_t(c + 1), uint16_t(c)));
    auto add = [&](bool quat, const std::vector<uint16_t>& channels) {
        std::vector<uint16_t> rig, comp;
        for (size_t i = 0; i < channels.size(); ++i) {
            rig.push_back(uint16_t(channels[i] + 1));
            comp.push_back(uint16_t(i));
        }
        return quat ? m->addCompToRigMapTableQuat(uint32_t(rig.size()), rig.data(), comp.data())
                    : m->addCompToRigMapTablePos(uint32_t(rig.size()), rig.data(), comp.data());
    };
    for (const auto& t : posTables)
        EXPECT_TRUE(add(false, t));
    for (const auto& t : quatTables)
        EXPECT_TRUE(add(true, t));
    return b;
}

struct PoseBuffer {
    AlignedBlock block;
    QVP::DataBuffer* buffer = nullptr;
    explicit PoseBuffer(uint32_t length)
    {
        const QVP::Memory::Format f = QVP::DataBuffer::getPosQuatMemoryRequirements(length);
        block.assign(nullptr, f.size);
        buffer = QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{block.data(), f}, length);
        EXPECT_NE(buffer, nullptr);
    }
    QVP::Vector3& pos(uint32_t i) { return static_cast<QVP::Vector3*>(buffer->getElementData(0))[i]; }
    QVP::Quat& quat(uint32_t i) { return static_cast<QVP::Quat*>(buffer->getElementData(1))[i]; }
};

// Largest component difference of two rotations, either sign of the second.
inline float quatDistance(const QVP::Quat& a, const QVP::Quat& b)
{
    const float s = a.dot(b) < 0 ? -1.0f : 1.0f;
    return std::max(std::max(std::fabs(a.x - s * b.x), std::fabs(a.y - s * b.y)),
                    std::max(std::fabs(a.z - s * b.z), std::fabs(a.w - s * b.w)));
}

inline float posDistance(const QVP::Vector3& a, const QVP::Vector3& b)
{
    return std::max(std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y)), std::fabs(a.z - b.z));
}

// Normalised linear interpolation along the shorter arc.
inline QVP::Quat nlerp(const QVP::Quat& a, QVP::Quat b, float t)
{
    if (a.dot(b) < 0)
        b = QVP::Quat(-b.x, -b.y, -b.z, -b.w);
    QVP::Quat q((1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z, (1 - t) * a.w + t * b.w);
    const float n = std::sqrt(q.dot(q));
    return QVP::Quat(q.x / n, q.y / n, q.z / n, q.w / n);
}

// Exact slerp along the shorter arc.
inline QVP::Quat exactSlerp(const QVP::Quat& a, QVP::Quat b, float t)
{
    float d = a.dot(b);
    if (d < 0) {
        b = QVP::Quat(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    if (d > 0.99999f)
        return QVP::Quat(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w));
    const float th = std::acos(d), s = std::sin(th);
    const float w0 = std::sin((1 - t) * th) / s, w1 = std::sin(t * th) / s;
    return QVP::Quat(w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, w0 * a.w + w1 * b.w);
}

} // namespace kxtest
