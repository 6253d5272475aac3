// libFuzzer target: a differential run of every broad phase against a double
// loop over the volumes' exact overlap test. The input is a sequence of
// operations, each an opcode byte and its operand bytes (zeros past the end):
//   0 add     flags index, volume
//   1 move    body index, volume (fixed proxies never move)
//   2 remove  body index
//   3 update
//   4 test    mode index: every broad phase's TestAll
//   5 single  mode byte, volume: every broad phase's TestSingle
//   6 ray     origin (3 bytes), direction (3 bytes), length byte, kinds byte
// Opcodes from 0xF0 (taken before the others, as their low four bits):
//   0 map     kinds byte: every broad phase visits the proxies of the kinds
//   1 find    body index: every broad phase finds the body's proxy
//   2 drop    kinds byte: every broad phase removes the proxies of the kinds
//   3 clear   every broad phase forgets every proxy
//   4 tidy    two bytes: every broad phase's Optimize
// A volume is a kind byte and six coordinate bytes. Coordinates are signed
// eighths and sizes unsigned eighths: exact in floats, so a pair is never
// within rounding of touching along the axes, and the answers must agree
// exactly. The run stops (traps) on the first pair set or ray answer that
// differs from the double loop's.
// A sixth broad phase, a spatial hash fitted to the rink's extents, is made
// by the factory the physics world uses.
//
// Not reached here: the pair-test functions the broad phases' headers
// export for outside pair loops (BF_, SH_, SAP_ and VT_ OPTF and UPTF),
// which nothing in the engine calls, and each broad phase's DrawDebug, which
// needs the debug drawing of a running program.
//
// Coverage: engine/src/phy/BP/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "FuzzBytes.h"
#include "phy/BP/CBruteForceBP.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/BP/CSweepAndPruneBP.h"
#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/BroadPhaseFactory.h"
#include "phy/BP/PersistentPairs.h"
#include "vyn/mem/memory.h"
#include "vyn/vyn.h"

using namespace qor;
using namespace qor::phy::bp;
using qor::phy::col::GAABB;
using qor::phy::col::GSphere;
using qor::phy::col::TIntervalMinMax;
using qor::phy::col::TSimpleBV3;
using qor::phy::col::TSweptSphere3;

namespace {

constexpr unsigned kMaxBodies = 96;

using CReader = qorfuzz::CByteReader;

float Coord(CReader& in) { return static_cast<float>(static_cast<std::int8_t>(in.Byte())) * 0.125f; }
float Size(CReader& in) { return static_cast<float>(in.Byte()) * 0.125f; }

TSimpleBV3 ReadVolume(CReader& in)
{
    const std::uint8_t kind = in.Byte();
    const GVec3<float> c{Coord(in), Coord(in), Coord(in)};
    const GVec3<float> h{Size(in), Size(in), Size(in)};
    switch (kind % 8) {
    case 0: return TSimpleBV3();
    case 1:
    case 2: return TSimpleBV3(GSphere<3u>{c, h.x});
    case 3: return TSimpleBV3(TSweptSphere3{c, {c.x + h.y, c.y - h.z, c.z + h.x}, h.x});
    case 4: return TSimpleBV3(TSweptSphere3{c, c, h.y});
    default: return TSimpleBV3(GAABB<3u>{{c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y + h.y, c.z + h.z}});
    }
}

TSimpleBV3 AsBox(const TSimpleBV3& bv)
{
    GAABB<3u> box{};
    bv.CastInto(box);
    return TSimpleBV3(box);
}

void* Obj(unsigned k) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(k)); }
unsigned ObjId(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

bool PairFilter(void* a, void*, void* b, void*) { return (ObjId(a) + ObjId(b)) % 7 != 0; }
bool RayFilter(void* object, void*, void*) { return ObjId(object) % 5 != 0; }

void DeleteOwn(IBroadPhase* bp) { delete bp; }
void DeleteEngine(IBroadPhase* bp) { vyn::mem::Delete(bp); }
template <class T, class... A> std::unique_ptr<IBroadPhase, void (*)(IBroadPhase*)> Own(A&&... args)
{
    return {new T(std::forward<A>(args)...), &DeleteOwn};
}

struct TPhase {
    const char* mName;
    std::unique_ptr<IBroadPhase, void (*)(IBroadPhase*)> mBP;
    bool mBoxes;       // pairs by the volumes' boxes
    bool mStaticPairs; // mode 2 pairs static proxies
    bool mExactRays;   // the ray walk answers exactly (else candidates)
};

struct TBody {
    unsigned mId;
    std::uint32_t mFlags;
    TSimpleBV3 mBV;
    std::vector<TProxyId> mProxies; // one per phase
};

[[noreturn]] void Differ(const char* phase, const char* what, int mode)
{
    std::fprintf(stderr, "broad phase %s differs from the double loop: %s (mode %d)\n", phase, what, mode);
    std::abort();
}

using TKey = std::pair<unsigned, unsigned>;
TKey Key(unsigned a, unsigned b) { return a < b ? TKey{a, b} : TKey{b, a}; }

int ModeBit(std::uint32_t fa, std::uint32_t fb)
{
    const bool da = fa & eProxyDynamic, db = fb & eProxyDynamic;
    return da && db ? eTestDynamicDynamic : (!da && !db ? eTestStaticStatic : eTestStaticDynamic);
}

class CRun {
public:
    CRun()
    {
        const unsigned wrapped[3] = {4, 3, 2};
        const unsigned one[3] = {1, 1, 1};
        // Small capacities: every per-proxy array has to grow.
        mPhases.push_back({"brute force", Own<CBruteForceBP>(2), false, true, true});
        mPhases.push_back(
            {"spatial hash", Own<CSpatialHashBP>(2, wrapped, GVec3<float>{2.0f, 3.0f, 1.5f}), true, true, false});
        mPhases.push_back(
            {"one-cell hash", Own<CSpatialHashBP>(2, one, GVec3<float>{4.0f, 4.0f, 4.0f}), true, true, false});
        mPhases.push_back({"sweep and prune", Own<CSweepAndPruneBP>(2), false, false, true});
        mPhases.push_back({"volume tree", Own<CVolTreeBP>(2), false, true, true});
        const THashFit rink{{30.0f, 60.0f, 8.0f}, {1.0f, 1.0f, 2.0f}, {1.0f, 1.0f, 1.0f}};
        mPhases.push_back({"fitted hash", {MakeBroadPhase(1, 2, rink), &DeleteEngine}, true, true, false});
    }

    void Add(CReader& in)
    {
        static const int kFlags[] = {1, 2, 0, 4, 5, 6};
        const int flags = kFlags[in.Byte() % 6];
        const TSimpleBV3 bv = ReadVolume(in);
        if (mBodies.size() >= kMaxBodies) return;
        TBody b{mNextId++, StoredProxyFlags(flags), bv, {}};
        for (TPhase& ph : mPhases) {
            const TProxyId id = ph.mBP->Add(Obj(b.mId), nullptr, bv, flags);
            if (!id) Differ(ph.mName, "Add refused a proxy", 0);
            b.mProxies.push_back(id);
        }
        mBodies.push_back(std::move(b));
    }

    void Move(CReader& in)
    {
        const std::uint8_t k = in.Byte();
        const TSimpleBV3 bv = ReadVolume(in);
        if (mBodies.empty()) return;
        TBody& b = mBodies[k % mBodies.size()];
        if (b.mFlags & eProxyFixed) return;
        b.mBV = bv;
        for (std::size_t p = 0; p < mPhases.size(); ++p) mPhases[p].mBP->Set(b.mProxies[p], bv);
    }

    void Remove(CReader& in)
    {
        const std::uint8_t k = in.Byte();
        if (mBodies.empty()) return;
        const std::size_t at = k % mBodies.size();
        for (std::size_t p = 0; p < mPhases.size(); ++p) mPhases[p].mBP->Remove(mBodies[at].mProxies[p]);
        mBodies.erase(mBodies.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void Update()
    {
        for (TPhase& ph : mPhases) ph.mBP->Update();
    }

    unsigned Matching(std::uint32_t mask) const
    {
        unsigned n = 0;
        for (const TBody& b : mBodies) n += (b.mFlags & mask) != 0;
        return n;
    }

    // A mask of the kinds a caller gives (dynamic, static, fixed): the size
    // bits are the broad phases' own marks.
    static std::uint32_t KindMask(CReader& in) { return in.Byte() & (eProxyDynamic | eProxyStatic | eProxyFixed); }

    void Map(CReader& in)
    {
        const std::uint32_t mask = KindMask(in);
        for (TPhase& ph : mPhases) {
            unsigned visited = 0;
            const unsigned n = ph.mBP->Map(
                static_cast<int>(mask), [](const TProxy*, void* count) { ++*static_cast<unsigned*>(count); }, &visited);
            if (n != visited || n != Matching(mask)) Differ(ph.mName, "Map proxies", static_cast<int>(mask));
        }
    }

    void Find(CReader& in)
    {
        const std::uint8_t k = in.Byte();
        for (std::size_t p = 0; p < mPhases.size(); ++p) {
            if (mPhases[p].mBP->GetProxyId(Obj(0)) != 0) Differ(mPhases[p].mName, "a proxy of no body", 0);
            if (!mBodies.empty() && mPhases[p].mBP->GetProxyId(Obj(mBodies[k % mBodies.size()].mId)) !=
                                        mBodies[k % mBodies.size()].mProxies[p])
                Differ(mPhases[p].mName, "GetProxyId", 0);
        }
    }

    void Drop(CReader& in)
    {
        const std::uint32_t mask = KindMask(in);
        const unsigned want = Matching(mask);
        for (TPhase& ph : mPhases)
            if (ph.mBP->RemoveProxies(static_cast<int>(mask)) != want)
                Differ(ph.mName, "RemoveProxies count", static_cast<int>(mask));
        std::erase_if(mBodies, [&](const TBody& b) { return (b.mFlags & mask) != 0; });
    }

    void Clear()
    {
        for (TPhase& ph : mPhases) ph.mBP->Clear();
        mBodies.clear();
    }

    void Tidy(CReader& in)
    {
        const float quality = static_cast<float>(in.Byte()) / 64.0f;
        const int steps = in.Byte() % 8;
        for (TPhase& ph : mPhases) ph.mBP->Optimize(quality, steps);
    }

    void TestAll(CReader& in)
    {
        static const int kModes[] = {1, 2, 4, 3, 5, 6, 7, 13, 9, 15};
        const int mode = kModes[in.Byte() % 10];
        Update();
        for (TPhase& ph : mPhases) {
            const int admitted = ph.mStaticPairs ? mode : mode & ~eTestStaticStatic;
            std::set<TKey> want;
            for (std::size_t i = 0; i < mBodies.size(); ++i)
                for (std::size_t j = i + 1; j < mBodies.size(); ++j) {
                    const TBody& a = mBodies[i];
                    const TBody& b = mBodies[j];
                    if ((admitted & ModeBit(a.mFlags, b.mFlags)) &&
                        PairFilter(Obj(a.mId), nullptr, Obj(b.mId), nullptr) &&
                        Seen(ph, a.mBV).Overlaps(Seen(ph, b.mBV)))
                        want.insert(Key(a.mId, b.mId));
                }
            TPairTable t(0);
            const unsigned n = ph.mBP->TestAll(&t, PairFilter, mode);
            std::set<TKey> got;
            bool twice = false;
            t.ForEach([&](TPair& p) {
                twice |= !got.insert(Key(ObjId(p.mProxyA->mObject), ObjId(p.mProxyB->mObject))).second;
            });
            if (twice || n != t.GetNumPairs()) Differ(ph.mName, "a pair reported twice", mode);
            if (got != want) {
                for (const TKey& k : want)
                    if (!got.count(k)) Report("missing", k);
                for (const TKey& k : got)
                    if (!want.count(k)) Report("extra", k);
                Differ(ph.mName, "TestAll pairs", mode);
            }
        }
    }

    void TestSingle(CReader& in)
    {
        const int mode = in.Byte() & 0xf;
        const TSimpleBV3 bv = ReadVolume(in);
        Update();
        TProxy query;
        query.mObject = Obj(1000000);
        for (TPhase& ph : mPhases) {
            std::set<unsigned> want;
            for (const TBody& b : mBodies) {
                const bool dynamic = b.mFlags & eProxyDynamic;
                if ((dynamic ? mode & 1 : mode & 2) && PairFilter(query.mObject, nullptr, Obj(b.mId), nullptr) &&
                    Seen(ph, bv).Overlaps(Seen(ph, b.mBV)))
                    want.insert(b.mId);
            }
            TPairTable t(0);
            const unsigned n = ph.mBP->TestSingle(&query, bv, &t, PairFilter, mode);
            std::set<unsigned> got;
            bool bad = n != t.GetNumPairs();
            t.ForEach([&](TPair& p) { bad |= p.mProxyA != &query || !got.insert(ObjId(p.mProxyB->mObject)).second; });
            if (bad || got != want) Differ(ph.mName, "TestSingle proxies", mode);
        }
    }

    void Ray(CReader& in)
    {
        const GVec3<float> origin{Coord(in), Coord(in), Coord(in)};
        const GVec3<float> dir{Coord(in), Coord(in), Coord(in)};
        const float length = Size(in);
        const std::uint32_t kinds = in.Byte() & 3u;
        Update();
        // A ray without a direction or a length meets nothing.
        const bool none = length == 0.0f || (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f);
        std::set<unsigned> truth;
        for (const TBody& b : none ? std::vector<TBody>{} : mBodies) {
            TIntervalMinMax interval{0.0f, -1.0f};
            if ((b.mFlags & kinds) && RayFilter(Obj(b.mId), nullptr, nullptr) &&
                b.mBV.TestRay(origin, dir, length, interval))
                truth.insert(b.mId);
        }
        for (TPhase& ph : mPhases) {
            IRayCastIterator* it = ph.mBP->GetRCI();
            it->mOrigin = origin;
            it->mDir = dir;
            it->mStart = 0.0f;
            it->mLength = length;
            it->mFlags = kinds;
            it->mFilter = RayFilter;
            it->mFilterData = nullptr;
            it->_Begin();
            std::set<unsigned> got;
            bool bad = false;
            while (TProxy* p = it->_Next()) {
                bad |= !got.insert(ObjId(p->mObject)).second || !RayFilter(p->mObject, nullptr, nullptr) ||
                       !(p->mFlags & kinds);
            }
            bool missing = false;
            for (unsigned id : truth) missing |= !got.count(id);
            if (bad || missing || (ph.mExactRays && got != truth))
                Differ(ph.mName, "ray candidates", static_cast<int>(kinds));
        }
    }

private:
    void Report(const char* what, const TKey& k) const
    {
        std::fprintf(stderr, "%s pair %u, %u\n", what, k.first, k.second);
        for (const TBody& b : mBodies)
            if (b.mId == k.first || b.mId == k.second) {
                GAABB<3u> box{};
                b.mBV.CastInto(box);
                std::fprintf(stderr, "  %u: flags %u kind %d box (%g %g %g) (%g %g %g)\n", b.mId, b.mFlags,
                             static_cast<int>(b.mBV.GetKind()), box.mMin.x, box.mMin.y, box.mMin.z, box.mMax.x,
                             box.mMax.y, box.mMax.z);
            }
    }

    static TSimpleBV3 Seen(const TPhase& ph, const TSimpleBV3& bv) { return ph.mBoxes ? AsBox(bv) : bv; }

    std::vector<TPhase> mPhases;
    std::vector<TBody> mBodies;
    unsigned mNextId = 1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sStarted = vyn::Init(nullptr);
    if (!sStarted) std::abort();
    CReader in(data, size);
    CRun run;
    while (!in.AtEnd()) {
        const std::uint8_t op = in.Byte();
        if (op >= 0xF0) {
            switch (op & 0xF) {
            case 0: run.Map(in); break;
            case 1: run.Find(in); break;
            case 2: run.Drop(in); break;
            case 3: run.Clear(); break;
            default: run.Tidy(in); break;
            }
            continue;
        }
        switch (op % 7) {
        case 0: run.Add(in); break;
        case 1: run.Move(in); break;
        case 2: run.Remove(in); break;
        case 3: run.Update(); break;
        case 4: run.TestAll(in); break;
        case 5: run.TestSingle(in); break;
        default: run.Ray(in); break;
        }
    }
    return 0;
}
