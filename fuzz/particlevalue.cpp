// libFuzzer target: the ranged particle values of a visual document (text
// when the input opens with '{' past any comments, else binary with its digest appended),
// read under every key the emitter uses for both instances, then drawn and
// interpolated over a particle's life.
#include <cstdint>

#include "FuzzDoc.h"
#include "gfx/visuals/CInterpolableProperty.h"
#include "gfx/visuals/CRangedValue.h"
#include "vyn/Notify.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/vyn.h"

using namespace qor;

namespace {

void Quiet(bool*, int, int, unsigned int, const char*, int, const char*, const char*) {}

template <class T> void Exercise(const res::CResLock& root, const char* key)
{
    gfx::CRangedValue<T> value;
    (void)value.Init(root, vyn::HashString<vyn::CHStrMgrNS>(key));
    gfx::CInterpolableProperty<T> particle;
    particle.Init(value, 2.f);
    for (float age : {0.f, 0.5f, 1.f, 1.5f, 2.f}) particle.Interpolate(age);
    CPropTable table;
    value.GetProperties(table);
    unsigned int index = 0;
    (void)value.SetProperties(table, index);
}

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
    for (const char* key : {"size", "alpha", "acceleration", "rotation_speed"}) Exercise<float>(root, key);
    Exercise<GVec3<float>>(root, "color");
    return 0;
}
