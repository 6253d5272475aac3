// libFuzzer target: the animation loader over untrusted documents.
//
// An input is a binary resource file without its trailing digest; the digest
// is appended here, so that mutations reach the animation reader instead of
// stopping at the digest check. A document that loads is parsed as an
// animation and then read the way the engine reads animations: the
// playability check, a walk over every node of its head with every reader
// move, default tables, binding and binding checks, and single samples. Any
// read outside the document, or a bind that names an entry its table does
// not have, is a failure.
//
// The codec layer is installed as the engine installs it at start-up, so
// every channel block of "AnmData" and "AnmStatic" is decoded: through a
// provider per property, as a player would, and through the identity codecs
// that a pose applies to its head file's static channels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzAnim.h"
#include "FuzzDoc.h"
#include "anm/CAnimRes.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/anmAPI.h"
#include "anm/api/anmHeadChunk.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/codecs/CAnimProvider.h"
#include "anm/codecs/CodecFactories.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/IAnimParts.h"
#include "numeric/vector.h"
#include "res/CResLock.h"
#include "res/util_io.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

// Reader moves search the head linearly, so visiting every node of a huge
// head costs its square; the first nodes are enough to reach every path.
constexpr std::uint32_t kMaxVisits = 256;

using qor::anmHeadChunk;
using qor::res::CResLock;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// Inputs above this size only slow the run down.
constexpr std::size_t kMaxInput = 1u << 20;

using qorfuzz::CFuzzAnim;

using qorfuzz::Check;

// Every move of a reader from one node.
void Visit(const anmHeadChunk& c)
{
    const Name name = c.GetName();
    (void)c.GetType();
    (void)c.GetParentId();
    (void)c.HasPropOffsets();
    (void)c.IsCharacter();
    std::uint32_t offset = 0;
    (void)c.FindOffset(Name("Positions"), offset);
    const std::uint32_t count = c.GetCount();
    for (const anmHeadChunk& next : {c.FirstChild(), c.NextSibling(), c.FindSibling(name), c.FindChunk(name)})
        Check(next.IsEmpty() || next.GetIndex() < count);
    Check(c == c);
}

// Every channel of `section` decoded at a few positions by a provider for
// its property; the static section also through the identity codecs.
void DecodeChannels(CFuzzAnim& anim, const CResLock& section, bool statics)
{
    const qor::anm::CPropRegistry* registry = anim.GetParts()->GetPropRegistry();
    const std::uint32_t channels = section.GetType() == qor::res::eDict ? section.GetCount() : 0u;
    for (std::uint32_t i = 0; i < channels && i < 64; ++i) {
        const Name name = section.DictKey(i).AsStrId(Name());
        if (name.IsEmpty()) continue;
        qor::anm::CAnimProvider provider(name, anim.GetParts());
        provider.InitFromRes(anim);
        if (statics) {
            const CResLock block = section.DictVal(i);
            provider.AddCodec(provider.GetStaticCodecs(), block, &qor::anm::IdentityFloatFactory);
            provider.AddCodec(provider.GetStaticCodecs(), block, &qor::anm::IdentityFixedFactory);
        }
        provider.OnBeginPlay();
        const qor::anm::TArray<void>& frame = provider.GetFrame();
        const auto* type = registry ? registry->GetTypeOf(name) : nullptr;
        Check(!frame.mData || (type && frame.mElemSize == type->mValueSize));
        for (float position : {0.0f, 0.5f, 1.75f, 1e9f, -3.0f}) provider.BuildFrame(position);
        provider.OnEndPlay();
    }
}

void Exercise(CFuzzAnim& anim)
{
    qor::anm::CHeadManager& heads = *qor::anm::ModuleOf(anim.GetParts())->mHeadManager;
    (void)anim.CheckAnimation();
    const CResLock root(&anim);
    const anmHeadChunk head(root);
    std::uint32_t visited = 0;
    for (anmHeadChunk c = head; !c.IsEmpty() && visited < kMaxVisits; c = c.NextChunk()) {
        Check(++visited <= c.GetCount());
        Visit(c);
        qor::GVec3<float> value(0, 0, 0);
        (void)anim.GetSampleAsType(&value, *qor::PropTypeOf<qor::GVec3<float>>(), 0, c.GetName(), Name("Positions"));
    }
    DecodeChannels(anim, root.DictFind(Name("AnmData")), false);
    DecodeChannels(anim, root.DictFind(Name("AnmStatic")), true);
    if (head.IsEmpty()) return;

    const qor::CPropTable table = heads.CreateDefaultTable(root);
    const qor::anm::CHeadManager::TBindList list = heads.CreateBind(root, table);
    for (std::uint32_t i = 0; i < list.GetSize(); ++i) {
        const auto* group = list.GetGroup(i);
        Check(group != nullptr);
        for (const qor::anm::TBindAnim& b : group->mBinds) Check(b.mIndex < table.GetSize());
    }
    (void)heads.CheckBinding(head.GetHead(), head.GetIndex(), table);
    (void)head.CheckBinding(table);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = qor::vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;

    const std::vector<unsigned char> file = qorfuzz::WithDigest(data, size);

    // A fresh module and definition registry per input: names that one input
    // registers must not change what the next one does.
    if (!qor::CPropHolder::StartGlobal()) std::abort();
    const qor::dtl::CRefPtr<qor::anm::CModuleParts> parts(qor::anm::CModuleParts::Create());
    qor::anm::CAPI* module = parts ? qor::anm::CAPI::Create(*parts, nullptr, qor::anm::AnimCodecLayer()) : nullptr;
    if (!module) std::abort();
    {
        qor::vyn::CMemInputStream stream(file.data(), static_cast<unsigned int>(file.size()));
        qorfuzz::CKeptDoc raw;
        if (qor::res::LoadRes(&stream, raw)) {
            CFuzzAnim anim;
            const qor::resFileId id("fuzz/", "anim", "qdf");
            const qor::anm::TAnimSource source{id, parts.get()};
            (void)anim.Parse(raw, qor::dtl::any_ptr(&source));
            if (anim.GetBlock() != raw.GetBlock()) raw.FreeData();
            Exercise(anim);
        }
    }
    qor::anm::CAPI::Destroy(module);
    qor::CPropHolder::EndGlobal();
    return 0;
}
