// Operator nodes: each computes its control value on demand, when a node
// function reads it and it holds no value for the frame yet. Its inputs are
// read the same way, so a chain evaluates inputs first, once per frame each.
#include "kxAttribDataDefs.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxPhysicsNull.h"

#include <cmath>

namespace KX {

using namespace nodeq;

namespace {

AttribDataFloat* floatOutput(Network* net, const NodeDef* node)
{
    // The value starts as 0 when it is created. An operator that returns early hands back this
    // output unwritten, so whatever it held stays.
    return ownValue<AttribDataFloat>(net, node->getNodeID(), ATTRIB_SEMANTIC_CP_FLOAT,
                                     [](QVP::MemoryAllocator* a) { return AttribDataFloat::create(a, 0.0f, 0); });
}

AttribDataVector3* vectorOutput(Network* net, const NodeDef* node)
{
    return ownValue<AttribDataVector3>(net, node->getNodeID(), ATTRIB_SEMANTIC_CP_VECTOR3, [](QVP::MemoryAllocator* a) {
        return AttribDataVector3::create(a, QVP::Vector3(0, 0, 0, 0), 0);
    });
}

// A float input as the operators read it: unconnected or absent reads 0,
// but a value that is not finite passes through (the arithmetic is the
// operator's own).
float rawFloat(Network* net, const NodeDef* node, uint32_t k)
{
    const AttribData* a = controlInput(net, node, k, ATTRIB_SEMANTIC_CP_FLOAT);
    return a && a->m_type == ATTRIB_TYPE_FLOAT ? static_cast<const AttribDataFloat*>(a)->m_value : 0.0f;
}

template <typename T> const T* definitionOf(Network* net, const NodeDef* node, uint16_t semantic)
{
    const AttribData* a = net->getNetworkDef()->getAttribData(semantic, node->getNodeID());
    // The type test guards the cast, so data of another type counts as missing.
    return a && a->m_type == T::sm_type ? static_cast<const T*>(a) : nullptr;
}

} // namespace

AttribData* nodeOperatorFloatImmediateUpdateFloat(NodeDef* node, Network* net, uint16_t)
{
    const float x = rawFloat(net, node, 0);
    AttribDataFloat* out = floatOutput(net, node);
    const auto* op = definitionOf<AttribDataFloatOperation>(net, node, ATTRIB_SEMANTIC_FLOAT_OPERATION);
    if (!out || !op)
        return out;
    // Inputs outside a function's domain follow the math library: log of 0 gives minus infinity
    // and sqrt of -1 gives NaN, and both are passed on. An operation above 6 leaves the output as
    // it was.
    switch (op->m_operation) {
    case 0: out->m_value = std::sin(x); break;
    case 1: out->m_value = std::cos(x); break;
    case 2: out->m_value = std::tan(x); break;
    case 3: out->m_value = std::exp(x); break;
    case 4: out->m_value = std::log(x); break;
    case 5: out->m_value = std::sqrt(x); break;
    case 6: out->m_value = std::fabs(x); break;
    default: break;
    }
    return out;
}

namespace {

bool apply2(uint32_t type, float a, float b, float& result, uint32_t numTypes)
{
    // The bound is checked first, so with the limits used here the default case can only mean type
    // 5. A refused type leaves result untouched.
    if (type >= numTypes)
        return false;
    switch (type) {
    case 0: result = a * b; break;
    case 1: result = a + b; break;
    case 2: result = a / b; break;
    case 3: result = a - b; break;
    // Types 4 and 5 are minimum and maximum. A comparison with NaN is false, so a = NaN and b = 3
    // give NaN as the minimum but 3 as the maximum.
    case 4: result = a > b ? b : a; break;
    default: result = a > b ? a : b; break;
    }
    return true;
}

} // namespace

AttribData* nodeOperator2FloatImmediateUpdateFloat(NodeDef* node, Network* net, uint16_t)
{
    const float a = rawFloat(net, node, 0);
    const float b = rawFloat(net, node, 1);
    AttribDataFloat* out = floatOutput(net, node);
    const auto* op = definitionOf<AttribData2FloatOperation>(net, node, ATTRIB_SEMANTIC_2_FLOAT_OPERATION);
    if (out && op)
        (void)apply2(op->m_operation, a, b, out->m_value, 6);
    return out;
}

AttribData* nodeOperatorConstImmediateUpdateFloat(NodeDef* node, Network* net, uint16_t)
{
    const float x = rawFloat(net, node, 0);
    AttribDataFloat* out = floatOutput(net, node);
    const auto* op = definitionOf<AttribData2FloatOperation>(net, node, ATTRIB_SEMANTIC_2_FLOAT_OPERATION);
    const auto* c = definitionOf<AttribDataFloat>(net, node, ATTRIB_SEMANTIC_FLOAT_CONST);
    // The limit of 4 admits multiply, add, divide and subtract; other types leave the output
    // alone. The input is the left operand: type 3 with x = 5 and a constant of 2 gives 3.
    if (out && op && c)
        (void)apply2(op->m_operation, x, c->m_value, out->m_value, 4);
    return out;
}

uint32_t noiseIndexFromFloat(float d)
{
    // Truncation toward zero, with what the conversion cannot hold pinned:
    // negative and NaN give 0, anything at or past 2^32 the largest index.
    if (!(d > 0.0f))
        return 0;
    if (d >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return uint32_t(d);
}

AttribData* nodeOperatorNoiseGenImmediateUpdateFloat(NodeDef* node, Network* net, uint16_t)
{
    float x = rawFloat(net, node, 0);
    AttribDataFloat* out = floatOutput(net, node);
    const auto* def = definitionOf<AttribDataNoiseGenDef>(net, node, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF);
    if (!out || !def)
        return out;
    const float f = def->m_noiseSawFrequency;
    if (def->m_flags & 1u) {
        // The table lengths share no factor, so their combined pattern repeats after 7 * 19 * 31 =
        // 4123 steps. Raising x by 1 / f therefore runs through the pattern once.
        const float d = (x + def->m_timeOffset) * f * float(7 * 19 * 31);
        const uint32_t n = noiseIndexFromFloat(d);
        // The fraction blends two neighbouring steps: d = 10.25 gives n = 10 and t = 0.25, so
        // sum(10), from indices 3, 10 and 10, weighs 0.75 and sum(11) weighs 0.25. Dividing by 3
        // averages the tables.
        const float t = d - float(n);
        auto sum = [&](uint32_t i) {
            return def->getTable(0)[i % 7] + def->getTable(1)[i % 19] + def->getTable(2)[i % 31];
        };
        // n + 1 wraps at the largest index; the tables repeat anyway.
        x = ((1.0f - t) * sum(n) + t * sum(n + 1u)) / 3.0f;
    }
    if (def->m_flags & 2u) {
        // Folds the phase into a triangle wave: y = 0.25 and y = 0.75 both give 0.5, with the peak
        // of 1 at y = 0.5. If the noise step ran as well, x is already its result.
        const float y = std::fmod(x * f, 1.0f);
        x = y > 0.5f ? 2.0f * (1.0f - y) : 2.0f * y;
    }
    // Eases the 0 to 1 range with a half sine: 0, 0.5 and 1 stay put, while 0.25 becomes about
    // 0.146.
    if (def->m_flags & 8u)
        x = (std::sin((x - 0.5f) * 3.1415927f) + 1.0f) * 0.5f;
    out->m_value = x;
    return out;
}

AttribData* nodeOperatorSmoothFloatImmediateUpdateFloat(NodeDef* node, Network* net, uint16_t)
{
    const float x = rawFloat(net, node, 0);
    const uint16_t id = node->getNodeID();
    const uint32_t frame = net->getCurrentFrameNo();
    NodeBinEntry* outEntry = firstEntryOfSemantic(net, id, ATTRIB_SEMANTIC_CP_FLOAT);
    // This has to be settled before floatOutput runs, which may create the entry. It is true when
    // no output value is left from the frame just before, so there is nothing to smooth from.
    const bool fresh = !outEntry || outEntry->m_address.m_validFrame != frame - 1;
    AttribDataFloat* out = floatOutput(net, node);
    auto* state = ownValue<AttribDataSmoothFloatOperation>(
        net, id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, [](QVP::MemoryAllocator* a) {
            return createWith<AttribDataSmoothFloatOperation>(
                a, AttribDataSmoothFloatOperation::getMemoryRequirements(),
                [](QVP::Memory::Resource& r) { return AttribDataSmoothFloatOperation::init(r, 0.0f, 0); });
        });
    if (!out || !state)
        return out;
    float S = out->m_value, V = state->m_value;
    if (fresh) {
        S = x;
        // After a gap in updates S jumps to the input but the stored V is kept; V is cleared only
        // when there was no output entry at all.
        if (!outEntry)
            V = 0.0f;
    }
    const auto* def = definitionOf<AttribDataSmoothFloatOperation>(net, node, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF);
    const float T = def ? def->m_value : 0.0f;
    // The step of this frame: the network node's time update.
    const AttribData* update = nullptr;
    NodeBin* bin = net->getNodeBin(0);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e && !update; e = e->m_next)
        if (e->m_address.m_semantic == ATTRIB_SEMANTIC_UPDATE_TIME_POS &&
            (e->m_address.m_validFrame == frame || e->m_address.m_validFrame == kEvery) &&
            (e->m_address.m_animSetIndex == 0 || e->m_address.m_animSetIndex == kAnySet))
            update = e->m_attribDataHandle.m_attribData;
    // With no time step to work from, the output follows the input and V stays as it is.
    if (!update || update->m_type != ATTRIB_TYPE_UPDATE_PLAYBACK_POS) {
        S = x;
    } else {
        const auto* u = static_cast<const AttribDataUpdatePlaybackPos*>(update);
        // An absolute position is not a step, so dt is 0. With T above 0 that makes k = 0 and e =
        // 1, and the formula below holds S and V.
        const float dt = u->m_isAbs ? 0.0f : u->m_value;
        if (T > 0.0f) {
            // A critically damped spring towards x, with e approximating exp(-k). For T = 0.5, dt
            // = 0.1, S = 0, V = 0 and x = 1: omega = 4, k = 0.4, e is about 0.670 and temp = -0.4,
            // so V becomes about 1.07 and S about 0.062.
            const float omega = 2.0f / T;
            const float k = omega * dt;
            const float e = 1.0f / (1.0f + k + 0.48f * k * k + 0.235f * k * k * k);
            const float change = S - x;
            const float temp = (V + omega * change) * dt;
            V = (V - omega * temp) * e;
            S = x + (change + temp) * e;
        } else if (dt > 0.0f) {
            // V needs the old S, so it must be computed before S is overwritten.
            V = (x - S) / dt;
            S = x;
        }
    }
    out->m_value = S;
    state->m_value = V;
    return out;
}

AttribData* nodeOperatorFloatsToVector3ImmediateUpdateVector3(NodeDef* node, Network* net, uint16_t)
{
    const float a = rawFloat(net, node, 0), b = rawFloat(net, node, 1), c = rawFloat(net, node, 2);
    AttribDataVector3* out = vectorOutput(net, node);
    if (out)
        out->m_value = QVP::Vector3(a, b, c, 0.0f);
    return out;
}

AttribData* nodeOperatorVector3ToFloatImmediateUpdateFloat(NodeDef* node, Network* net, uint16_t)
{
    const AttribData* in = controlInput(net, node, 0, ATTRIB_SEMANTIC_CP_VECTOR3);
    AttribDataFloat* out = floatOutput(net, node);
    const auto* index = definitionOf<AttribDataUInt>(net, node, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF);
    // The locate-time check refuses an index above 2; the test stays so the
    // read can never leave the three components.
    if (!out || !index || index->m_value > 2 || !in || in->m_type != ATTRIB_TYPE_VECTOR3)
        return out;
    const QVP::Vector3& v = static_cast<const AttribDataVector3*>(in)->m_value;
    out->m_value = index->m_value == 0 ? v.x : index->m_value == 1 ? v.y : v.z;
    return out;
}

namespace {

struct RayResult {
    bool hit = false;
    float distance = -1.0f;
    QVP::Vector3 position{0, 0, 0, 0};
    QVP::Vector3 normal{0, 0, 0, 0}; // in the controller's frame
};

RayResult castRay(Network* net, const AttribDataRayCastDef* def)
{
    RayResult r;
    const CharacterController* cc = net->getCharacterController();
    const PhysicsScene* scene = net->getPhysicsScene();
    // Without a controller or a scene the result reads as a miss: distance -1 and zero vectors.
    if (!cc || !scene)
        return r;
    const QVP::Vector3 X = cc->getWorldAxis(0), Y = cc->getWorldAxis(1), Z = cc->getWorldAxis(2);
    const QVP::Vector3 T = cc->getWorldAxis(3);
    const QVP::Vector3& s = def->m_rayStart;
    const QVP::Vector3& v = def->m_rayDelta;
    // Axes 0 to 2 rotate the local start into the world, and axis 3 adds the controller's
    // position.
    const QVP::Vector3 start(T.x + s.x * X.x + s.y * Y.x + s.z * Z.x, T.y + s.x * X.y + s.y * Y.y + s.z * Z.y,
                             T.z + s.x * X.z + s.y * Y.z + s.z * Z.z, 0);
    // The delta is a direction, so the position is not added. Without m_useLocalOrientation it is
    // used as it stands, as a world-space delta.
    const QVP::Vector3 ray = def->m_useLocalOrientation
                                 ? QVP::Vector3(v.x * X.x + v.y * Y.x + v.z * Z.x, v.x * X.y + v.y * Y.y + v.z * Z.y,
                                                v.x * X.z + v.y * Y.z + v.z * Z.z, 0)
                                 : v;
    float distance = -1.0f;
    QVP::Vector3 position(0, 0, 0, 0), normal(0, 0, 0, 0);
    if (!scene->castRay(start, ray, net->getPhysicsRig(), cc, distance, position, normal))
        return r;
    r.hit = true;
    r.distance = distance;
    r.position = position;
    // Dot products with the axes undo the rotation, which holds as long as the axes are
    // orthonormal.
    r.normal =
        QVP::Vector3(X.x * normal.x + X.y * normal.y + X.z * normal.z, Y.x * normal.x + Y.y * normal.y + Y.z * normal.z,
                     Z.x * normal.x + Z.y * normal.y + Z.z * normal.z, 0);
    return r;
}

} // namespace

AttribData* nodeOperatorRayCastImmediateUpdateFloat(NodeDef* node, Network* net, uint16_t)
{
    AttribDataFloat* out = floatOutput(net, node);
    const auto* def = definitionOf<AttribDataRayCastDef>(net, node, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF);
    if (!out || !def)
        return out;
    const RayResult r = castRay(net, def);
    float angleX = 0.0f, angleZ = 0.0f;
    if (r.hit) {
        // Tilt in degrees against the controller's y axis: a normal of (0, 1, 0) gives 0 for both,
        // (0, 0.707, 0.707) gives angleX = 45 and (0.707, 0.707, 0) gives angleZ = -45. A miss
        // leaves both at 0.
        angleX = float(std::atan2(double(r.normal.z), double(r.normal.y))) * (180.0f / 3.1415927f);
        angleZ = float(std::atan2(double(-r.normal.x), double(r.normal.y))) * (180.0f / 3.1415927f);
    }
    // The first flag set wins, in the order distance, B, A; with none set the output keeps its
    // value.
    if (def->m_outputHitDistance)
        out->m_value = r.distance;
    else if (def->m_outputHitAngleB)
        out->m_value = angleZ;
    else if (def->m_outputHitAngleA)
        out->m_value = angleX;
    return out;
}

AttribData* nodeOperatorRayCastImmediateUpdateVector(NodeDef* node, Network* net, uint16_t)
{
    AttribDataVector3* out = vectorOutput(net, node);
    const auto* def = definitionOf<AttribDataRayCastDef>(net, node, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF);
    if (!out || !def)
        return out;
    // This casts a ray of its own and shares no result with the float form, so a node read both
    // ways casts twice.
    const RayResult r = castRay(net, def);
    if (def->m_outputHitPosition)
        out->m_value = r.position;
    else if (def->m_outputHitNormal)
        out->m_value = r.normal;
    return out;
}

} // namespace KX
