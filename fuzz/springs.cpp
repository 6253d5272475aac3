// libFuzzer target: the "springs" list of a layout configuration, read over
// a layout of controls that the same document describes, and solved on both
// axes for a few screen sizes. The input is read as a text document when it
// opens with '{' past any comments, else as a binary document with its digest appended:
//   { .controls [ [ name x y width height hspring vspring ] ... ]
//     .springs [ { .type soft .left border .right a } ... ] .auto 1 }
// Spring data is either refused whole (both axes empty) or built within the
// chain bounds; a solve then stays in bounds whatever the figures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzDoc.h"
#include "gui/base/CControl.h"
#include "gui/base/SpringSolver.h"
#include "res/CResLock.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/strings/CHStrMgr.h"

using namespace qor;

namespace {

class CBox : public gui::CControl {
public:
    void Init(const res::CResLock& resource, gui::CContext* context, gui::CGameDataManager* data) override
    {
        CControl::Init(resource, context, data);
    }
    const char* GetClassName() const override { return "CBox"; }
    void Redraw(gui::CCanvas*) override {}
    void RegisterProperties() override { CControl::RegisterProperties(); }
};

void CheckAxis(const gui::TSpringAxis& axis)
{
    for (const gui::guiSpringChain& chain : axis.mChains) {
        qorfuzz::Check(chain.mCount >= 1 && chain.mCount <= gui::kMaxChainSprings);
        for (std::int32_t i = 0; i < chain.mCount; ++i)
            qorfuzz::Check(static_cast<std::uint32_t>(chain.mSprings[i]) < axis.mSprings.size());
    }
    qorfuzz::Check(axis.mChains.size() <= gui::kMaxChains);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool sStarted = vyn::CHStrMgr::mHolder.Init() && CPropHolder::StartGlobal();
    if (!sStarted) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);

    std::vector<std::unique_ptr<CBox>> boxes;
    std::vector<gui::CControl*> controls;
    const res::CResLock list = root.DictFind(gui::CControl::StrId("controls"));
    for (std::uint32_t i = 0; i < list.GetCount() && i < 64; ++i) {
        const res::CResLock entry = list.ArrayVal(i);
        auto box = std::make_unique<CBox>();
        box->Init(res::CResLock(), nullptr, nullptr);
        box->SetPropertyStrId(gui::CControl::ePropName, entry.ArrayVal(0).AsStrId(gui::CControl::StrId()));
        box->SetPosition(GVec2<float>(gui::AsReal(entry.ArrayVal(1)), gui::AsReal(entry.ArrayVal(2))), true);
        box->SetSize(GVec2<float>(gui::AsReal(entry.ArrayVal(3)), gui::AsReal(entry.ArrayVal(4))), true);
        box->SetHSpringType(static_cast<gui::ESpringType>(entry.ArrayVal(5).AsUnsigned(0) & 1));
        box->SetVSpringType(static_cast<gui::ESpringType>(entry.ArrayVal(6).AsUnsigned(0) & 1));
        controls.push_back(box.get());
        boxes.push_back(std::move(box));
    }

    gui::TSpringFrame frame;
    frame.mWidth = 480.0f;
    frame.mHeight = 320.0f;
    frame.mAutoSprings = root.DictFind(gui::CControl::StrId("auto")).AsUnsigned(1) != 0;
    gui::TSpringAxis h, v;
    const std::uint32_t count = static_cast<std::uint32_t>(controls.size());
    if (!gui::LoadSprings(root.DictFind(gui::CControl::StrId("springs")), controls.data(), count, frame, h, v)) {
        qorfuzz::Check(h.mSprings.empty() && h.mChains.empty() && v.mSprings.empty() && v.mChains.empty());
        return 0;
    }
    CheckAxis(h);
    CheckAxis(v);
    for (const int delta : {0, 480, -100, 2000000000}) {
        gui::ResizeWithSpringChains(delta, h.mSprings, h.mControlSprings, h.mChains, controls.data(), count, false,
                                    false);
        gui::ResizeWithSpringChains(delta, v.mSprings, v.mControlSprings, v.mChains, controls.data(), count, true,
                                    true);
    }
    return 0;
}
