// libFuzzer target: node descriptors from untrusted documents.
//
// An input is a resource document, text (its first byte after blanks and
// comments is '{') or binary (the digest is appended here, so that mutations
// reach the reader). Its root, and each value of its root, is taken as a
// node descriptor of a small hierarchy: a hierarchy animation and a layer on
// that hierarchy take it, play a fixed animation over it, blend and write the
// result back into the nodes. The descriptor must start with the root's
// entry and name no more entries than the hierarchy's walk can produce; any
// read outside the document fails.
//
// Coverage: engine/src/gfx/api/animation/CHierarchyAnimBase.cpp engine/src/gfx/api/animation/CNodeDescIter.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzAnim.h"
#include "FuzzDoc.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "anm/util/IAnimParts.h"
#include "gfx/api/CHierarchyRoot.h"
#include "gfx/api/animation/CAnimLayer.h"
#include "gfx/api/animation/CHierarchyAnimBase.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/ptable/CPropTable.h"

namespace {

using qorfuzz::Check;
using THStr = qor::gfx::THStr;

constexpr std::size_t kMaxInput = 1u << 18;
// Values of the root tried as descriptors.
constexpr std::uint32_t kMaxValues = 16;

// "Root" > "Hips" > "Knee", "Root" > "Arm"; or a skeleton, "Root" >
// "Skeleton" > "Hips" > "Knee", whose bones the animation reaches through
// the character's head. Freed with the tree.
struct TTree {
    qor::gfx::CHierarchyRoot* root = qor::vyn::mem::New<qor::gfx::CHierarchyRoot>(nullptr, THStr("Root"));
    explicit TTree(bool skeleton)
    {
        qor::gfx::CHierarchyNode* hips = Add("Hips", skeleton ? Add("Skeleton", root) : root);
        (void)Add("Knee", hips);
        if (!skeleton) (void)Add("Arm", root);
    }
    ~TTree() { qor::vyn::mem::Delete(root); }
    static qor::gfx::CHierarchyNode* Add(const char* name, qor::gfx::CHierarchyNode* parent)
    {
        auto* n = qor::vyn::mem::New<qor::gfx::CHierarchyNode>(nullptr, THStr(name), nullptr);
        if (!parent->Link(n)) std::abort();
        return n;
    }
};

bool HalfButKnee(float& weight, const THStr& name)
{
    weight = 0.5f;
    return !(name == THStr("Knee"));
}

void Play(const qor::res::CResRef& desc, const qor::res::CResRef& anim, bool skeleton)
{
    TTree tree(skeleton);
    auto* base = qor::vyn::mem::New<qor::gfx::CHierarchyAnim>();
    auto* layer = qor::vyn::mem::New<qor::gfx::CAnimLayer>();
    base->AddRef();
    layer->AddRef();
    Check(base->Init(tree.root) && layer->Init(tree.root));
    base->SetDescriptor(desc);
    layer->SetDescriptor(desc);
    // One entry per node at most, more only where a node repeats its name.
    Check(base->GetDescriptor().size() >= 1 && base->GetDescriptor().size() <= 4);
    Check(base->GetDescriptor().begin()->mName == THStr("Root"));
    Check(base->GetTableSize() >= 0);

    qor::anmSourceInfo source;
    Check(base->SetAnimation(anim, source) == 1);
    Check(layer->SetAnimation(anim, source, 50, 50) == 1);
    for (int step : {0, 40, 60, 250}) {
        qor::anm::TTransform root = qor::anm::TTransform::Identity();
        base->UpdateTime(step, root);
        layer->UpdateTime(step, root);
        base->UpdateOutput();
        layer->UpdateOutput(*base);
        base->UpdateHierarchy();
    }
    // A second animation eased in over the first, played as a scene group's
    // animation plays (its root motion kept), its output made local to the
    // nodes' poses.
    qor::anmTransitionInfo transition;
    (void)base->AddTransition(anim, source, transition);
    for (int step : {30, 30, 500}) {
        base->Update(step);
        base->TransformToLocal();
        (void)base->GetSynchroTime();
    }
    // The descriptor by a function of the node's name: every node at one
    // half but "Knee", which is left out.
    base->SetDescriptor(qor::dtl::static_delegate<bool(float&, const THStr&), &HalfButKnee>());
    Check(base->GetDescriptor().size() >= 1);
    layer->Release();
    base->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    static const bool sStarted = qor::vyn::CHStrMgr::mHolder.Init();
    (void)sStarted;
    if (!qor::CPropHolder::StartGlobal()) std::abort();
    const qor::dtl::CRefPtr<qor::anm::CModuleParts> parts(qor::anm::CModuleParts::Create());
    qor::anm::CAPI* module = parts ? qor::anm::CAPI::Create(*parts, nullptr, qor::anm::AnimCodecLayer()) : nullptr;
    if (!module) std::abort();
    {
        static const std::string kAnim = qorfuzz::AnimText();
        qorfuzz::CKeptDoc animDoc;
        qor::vyn::CMemInputStream animStream(kAnim.data(), static_cast<unsigned int>(kAnim.size()));
        Check(qor::res::CTextParser::Load(&animStream, animDoc));
        qorfuzz::CFuzzAnim anim;
        const qor::resFileId id("fuzz/", "desc", "qdf");
        const qor::anm::TAnimSource animSource{id, parts.get()};
        Check(anim.Parse(animDoc, qor::dtl::any_ptr(&animSource)));
        if (anim.GetBlock() != animDoc.GetBlock()) animDoc.FreeData();
        const qor::res::CResRef animRef(&anim);

        qorfuzz::CRawDoc doc;
        if (qorfuzz::LoadTextOrBinary(data, size, doc)) {
            const qor::res::CResLock root(&doc);
            Play(qor::res::CResRef(root), animRef, false);
            Play(qor::res::CResRef(root), animRef, true);
            const std::uint32_t n = root.GetType() == qor::res::eDict ? root.GetCount() : 0u;
            for (std::uint32_t i = 0; i < n && i < kMaxValues; ++i)
                Play(qor::res::CResRef(root.DictVal(i)), animRef, (i & 1) != 0);
        }
    }
    qor::anm::CAPI::Destroy(module);
    qor::CPropHolder::EndGlobal();
    return 0;
}
