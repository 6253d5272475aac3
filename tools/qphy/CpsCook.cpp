/*
 * Lays out ropes and cloths as particles, distance constraints and bones, and writes such a layout
 * as a "phyCPS_Descriptor" dictionary. MakeRope and MakeCloth place the positions and settle the
 * kinematic count first, because Link reads both to get a constraint's rest length and weight.
 * WriteCPS checks a layout and then hands it to WriteCPSDict, which packs it into keys and raw
 * binary arrays without checks of its own. CookCPS runs both on a fresh document and binarizes the
 * result; a refusal comes back as false with the reason in the error string.
 */
#include "CpsCook.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "res/BinArray.h"

namespace qor::tools::phycook {

namespace {

// Memory image of one particle in "vec_particle_data": 4 + 4 + 8 + 12 + 16 = 44 bytes. mPos and
// mQuat have no initial value, so whoever makes a record must fill both.
struct TParticleRec {
    std::uint32_t mReserved0 = 0;
    float mFreedom = 0.0f;
    std::uint32_t mReserved1 = 0, mReserved2 = 0;
    float mPos[3];
    float mQuat[4];
};
static_assert(sizeof(TParticleRec) == 44, "particle record");
// Constraints are written straight from the vector's memory with a stride of 12, so any change to
// TDistance changes the stored format.
static_assert(sizeof(TDistance) == 12, "constraint record");

float Dist(const GVec3<float>& a, const GVec3<float>& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The kinematic end of a constraint stays: the whole correction goes to
// the other end.
TDistance Link(const TCPSLayout& l, int a, int b)
{
    const bool ka = a < l.mNumKP, kb = b < l.mNumKP;
    // The weight is the share of the correction that end a takes. With one kinematic particle,
    // Link(0, 1) gives 0 (particle 0 stays), Link(1, 2) gives 0.5, and a kinematic b gives 1.
    const float w = ka ? (kb ? 0.5f : 0.0f) : (kb ? 1.0f : 0.5f);
    return {static_cast<std::int16_t>(a), static_cast<std::int16_t>(b), Dist(l.mPositions[a], l.mPositions[b]), w};
}

} // namespace

TCPSLayout MakeRope(const TRopeOptions& o)
{
    TCPSLayout l;
    l.mTopology = 3;
    // N particles span N - 1 segments: 16 particles over a length of 2 sit about 0.133 apart. At
    // least two particles are needed, or this divides by zero.
    const float seg = o.mLength / static_cast<float>(o.mParticles - 1);
    for (int i = 0; i < o.mParticles; ++i) l.mPositions.push_back({0, 0, -seg * static_cast<float>(i)});
    // Bend pairs skip one particle, so their rest length is two segments and a fold at the middle
    // particle shortens them. 16 particles give 15 stretch and 14 bend pairs.
    TCPSSet stretch{o.mStretch, {}}, bend{o.mBend, {}};
    for (int i = 0; i + 1 < o.mParticles; ++i) stretch.mConstraints.push_back(Link(l, i, i + 1));
    for (int i = 0; i + 2 < o.mParticles; ++i) bend.mConstraints.push_back(Link(l, i, i + 2));
    l.mSets = {stretch, bend};
    char name[32];
    for (int i = 0; i < o.mParticles; ++i) {
        std::snprintf(name, sizeof name, "rope_%02d", i);
        l.mBoneNames.push_back(name);
    }
    return l;
}

TCPSLayout MakeCloth(const TClothOptions& o)
{
    TCPSLayout l;
    l.mTopology = 1;
    // Kinematic particles must hold the lowest indices. Row 0 is laid out first, so its nx
    // particles are 0 to nx - 1, and the count has to be set before Link is called.
    l.mNumKP = o.mPinned ? o.mColumns : 0;
    const int nx = o.mColumns, ny = o.mRows;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const float u = o.mCell * static_cast<float>(i), v = o.mCell * static_cast<float>(j);
            l.mPositions.push_back(o.mPinned ? GVec3<float>{u, 0, -v} : GVec3<float>{u, -v, 0});
        }
    // Particles are numbered row by row: in a cloth 8 wide, column 3 of row 2 is particle 19.
    auto at = [nx](int i, int j) { return j * nx + i; };
    TCPSSet stretch{o.mStretch, {}}, shear{o.mShear, {}}, bend{o.mBend, {}};
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (i + 1 < nx) stretch.mConstraints.push_back(Link(l, at(i, j), at(i + 1, j)));
            if (j + 1 < ny) stretch.mConstraints.push_back(Link(l, at(i, j), at(i, j + 1)));
            if (i + 1 < nx && j + 1 < ny) {
                shear.mConstraints.push_back(Link(l, at(i, j), at(i + 1, j + 1)));
                shear.mConstraints.push_back(Link(l, at(i + 1, j), at(i, j + 1)));
            }
            if (i + 2 < nx) bend.mConstraints.push_back(Link(l, at(i, j), at(i + 2, j)));
            if (j + 2 < ny) bend.mConstraints.push_back(Link(l, at(i, j), at(i, j + 2)));
        }
    // Pairs whose both ends are pinned never move: left out.
    for (TCPSSet* s : {&stretch, &shear, &bend}) {
        // This drops the stretch and bend pairs along a pinned top row, 7 and 6 of them when it is
        // 8 wide. A free cloth has mNumKP 0 and keeps every pair.
        std::vector<TDistance> kept;
        for (const TDistance& d : s->mConstraints)
            if (d.mA >= l.mNumKP || d.mB >= l.mNumKP) kept.push_back(d);
        s->mConstraints = kept;
    }
    // The sets are copied here, so the filtering above has to come first.
    l.mSets = {stretch, shear, bend};
    l.mNumBranches = nx;
    l.mBonesPerBranch = ny;
    // Fills the unused entry 0; WriteCPSDict skips it again when it builds the bone map.
    l.mElementMap.push_back(0);
    char name[40];
    // Columns are the outer loop here, unlike the particle order, so that each branch's bones are
    // contiguous. In an 8 x 8 cloth, bone 1 is cloth_0_1 and maps to particle 8. Names and map
    // entries must stay in the same order.
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            l.mElementMap.push_back(static_cast<std::int16_t>(at(i, j)));
            std::snprintf(name, sizeof name, "cloth_%d_%d", i, j);
            l.mBoneNames.push_back(name);
        }
    return l;
}

bool WriteCPS(const TCPSLayout& l, res::EditRes& doc, std::string& error)
{
    const int n = static_cast<int>(l.mPositions.size());
    // Constraints and maps hold particle indices as signed 16-bit values, so the highest usable
    // index is 32767.
    if (n < 2 || n > 32768 || l.mNumKP < 0 || l.mNumKP >= n) {
        error = "a particle system needs 2 to 32768 particles, at least one of them dynamic";
        return false;
    }
    // The negated comparison also refuses a rest length that is NaN. All checks run before the
    // document is touched, so a refused layout adds nothing to it.
    for (const TCPSSet& s : l.mSets)
        for (const TDistance& d : s.mConstraints)
            if (d.mA < 0 || d.mA >= n || d.mB < 0 || d.mB >= n || !(d.mRest > 0.0f)) {
                error = "a constraint names a particle past the count or has no length";
                return false;
            }
    res::EditResRef d = doc.GetRoot().AddPair(res::EditRes::HStrNS("phyCPS_Descriptor"), res::Dict()).mVal;
    if (!WriteCPSDict(l, d)) {
        error = "the particle-system descriptor could not be built";
        return false;
    }
    return true;
}

bool WriteCPSDict(const TCPSLayout& l, res::EditResRef d)
{
    using HStrNS = res::EditRes::HStrNS;
    const int n = static_cast<int>(l.mPositions.size());
    std::vector<TParticleRec> recs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        TParticleRec& r = recs[static_cast<std::size_t>(i)];
        // Record 0 is the initial root pose: the origin.
        const GVec3<float> p = i == 0 ? GVec3<float>{0, 0, 0} : l.mPositions[static_cast<std::size_t>(i)];
        r.mPos[0] = p.x;
        r.mPos[1] = p.y;
        r.mPos[2] = p.z;
        // Each particle starts with the identity rotation, its scalar part last.
        r.mQuat[0] = r.mQuat[1] = r.mQuat[2] = 0.0f;
        r.mQuat[3] = 1.0f;
    }
    // After the first failure, ok stays false and the additions guarded by it are skipped.
    bool ok = !d.IsEmpty();
    ok = ok && d.AddPair(HStrNS("numeric_profile"), 3);
    ok = ok && d.AddPair(HStrNS("num_particles"), n);
    ok = ok && d.AddPair(HStrNS("num_kp"), l.mNumKP);
    ok = ok && d.AddPair(HStrNS("num_dp"), n - l.mNumKP);
    ok = ok && d.AddPair(HStrNS("total_mass"), l.mTotalMass);
    ok = ok && d.AddPair(HStrNS("air_drag_coeff"), l.mAirDrag);
    ok = ok && d.AddPair(HStrNS("rigidity"), 1.0f);
    ok = ok && d.AddPair(HStrNS("particle_radius"), l.mRadius);
    ok = ok && d.AddPair(HStrNS("vec_particle_data"), res::BinArray(recs.data(), 44, static_cast<std::uint32_t>(n)));
    if (!l.mElementMap.empty())
        ok = ok && d.AddPair(HStrNS("map_particle_idx_e2i"),
                             res::BinArray(l.mElementMap.data(), 2, static_cast<std::uint32_t>(l.mElementMap.size())));
    ok = ok && d.AddPair(HStrNS("topology_type"), l.mTopology);
    res::EditResRef sets = d.AddPair(HStrNS("vec_dcs"), res::Array()).mVal;
    for (const TCPSSet& s : l.mSets) {
        res::EditResRef set = sets.Add(res::Dict()).mRef;
        ok = ok && set.AddPair(HStrNS("intensity"), s.mIntensity);
        // An empty set still writes its intensity but gets no "vec_dc" key.
        if (!s.mConstraints.empty())
            ok = ok && set.AddPair(HStrNS("vec_dc"), res::BinArray(s.mConstraints.data(), 12,
                                                                   static_cast<std::uint32_t>(s.mConstraints.size())));
    }
    ok = ok && d.AddPair(HStrNS("cr_iter"), l.mCRIter);
    ok = ok && d.AddPair(HStrNS("cd_iter"), l.mCDIter);
    ok = ok && d.AddPair(HStrNS("cd_method"), l.mCDMethod);
    res::EditResRef gd = d.AddPair(HStrNS("GD_Descriptor"), res::Dict()).mVal;
    ok = ok && gd.AddPair(HStrNS("topology_type"), l.mTopology);
    ok = ok && gd.AddPair(HStrNS("num_bones"), static_cast<int>(l.mBoneNames.size()));
    res::EditResRef ids = gd.AddPair(HStrNS("array_bone_id"), res::Array()).mVal;
    for (const std::string& name : l.mBoneNames) ok = ok && ids.Add(HStrNS(name.c_str()));
    std::vector<std::int16_t> bone2particle;
    if (l.mTopology == 1) {
        ok = ok && gd.AddPair(HStrNS("num_branches"), l.mNumBranches);
        ok = ok && gd.AddPair(HStrNS("num_bones_per_branch"), l.mBonesPerBranch);
        // The cloth's bone map is the element map without its unused first entry. An empty map is
        // copied from begin to end and gives no entries, so the key is left out below.
        bone2particle.assign(l.mElementMap.begin() + (l.mElementMap.empty() ? 0 : 1), l.mElementMap.end());
    } else {
        // A rope has one bone per particle in the same order, so the map is the identity.
        for (std::size_t i = 0; i < l.mBoneNames.size(); ++i) bone2particle.push_back(static_cast<std::int16_t>(i));
    }
    if (!bone2particle.empty())
        ok = ok && gd.AddPair(HStrNS("map_bone2particle"),
                              res::BinArray(bone2particle.data(), 2, static_cast<std::uint32_t>(bone2particle.size())));
    return ok;
}

bool CookCPS(const TCPSLayout& layout, res::CUnmanagedRes& out, std::string& error)
{
    res::EditRes doc;
    if (!WriteCPS(layout, doc, error)) return false;
    if (!doc.Binarize(out)) {
        error = "the particle-system descriptor could not be binarized";
        return false;
    }
    return true;
}

} // namespace qor::tools::phycook
