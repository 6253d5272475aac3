// libFuzzer target: a particle-system document (text when the input starts
// with '{', else binary with its digest appended): its emitter and list are
// read as the visual reads them, then run for a few updates, sorted, and
// their quads written, all without a graphics context; the inspection table
// is written and read back.
#include <cstdint>
#include <vector>

#include "FuzzDoc.h"
#include "gfx/visuals/CParticleEmitter.h"
#include "gfx/visuals/CParticleList.h"
#include "vyn/Notify.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

using THStr = vyn::HashString<vyn::CHStrMgrNS>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool sReady = [] {
        (void)vyn::dbg::SetNotifyCallback(&Quiet);
        return vyn::Init(nullptr);
    }();
    if (!sReady || size > (1u << 16)) return 0;

    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(data, size, doc)) return 0;
    const res::CResLock root(&doc);
    const res::CResLock emitterNode = root(THStr("emitter"));
    if (emitterNode.GetType() != res::eDict) return 0;
    gfx::CParticleEmitter emitter;
    if (!emitter.Init(emitterNode)) return 0;
    const std::uint32_t maximum = root(THStr("max_particles")).AsUnsigned(0);
    gfx::CParticleList list;
    if (!list.Init(maximum < 100 ? maximum : 100, root(THStr("sorting_type")).AsUnsigned(0),
                   emitter.GetMaxParticleSize(), root(THStr("gravity")).AsFloat(0.f)))
        return 0;

    const GMat3x4<float> m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
    for (float dt : {0.f, 0.016f, 0.5f, 0.033f, 2.f}) {
        (void)emitter.Update(dt, list);
        (void)list.Update(dt);
        list.Sort();
        const std::uint32_t n = list.GetCount();
        qorfuzz::Check(n <= list.GetMaxParticles());
        std::vector<unsigned short> idx(6 * n);
        std::vector<GVec3<float>> pos(4 * n);
        std::vector<GVec4<unsigned char>> col(4 * n);
        std::vector<GVec2<float>> uv(4 * n);
        list.WriteQuads(m, 0,
                        {dtl::TStrideIterator<unsigned short>(idx.data(), idx.size()),
                         dtl::TStrideIterator<GVec3<float>>(pos.data(), pos.size()),
                         dtl::TStrideIterator<GVec4<unsigned char>>(col.data(), col.size()),
                         dtl::TStrideIterator<GVec2<float>>(uv.data(), uv.size())});
        for (unsigned short i : idx) qorfuzz::Check(i < 4 * n);
    }

    CPropTable table;
    (void)emitter.GetProperties(table);
    (void)list.GetProperties(table);
    (void)emitter.SetProperties(table);
    (void)list.SetProperties(table);
    return 0;
}
