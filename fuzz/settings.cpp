// libFuzzer target: "settings.dat" documents loaded into the game-data
// providers. The input is read as a text document when it starts with '{',
// else as a binary document with its digest appended (so mutations reach
// the providers' checks). Whatever loads is handed to the settings,
// translation and format providers; every setting is then read, written,
// saved and loaded again, so a document that loads is always used in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzDoc.h"
#include "gui/game/Format.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gui/game/Translate.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace {

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

struct TProviders {
    TProviders()
    {
        data.SetVersion(10000.0f);
        (void)data.AddProvider(&settings);
        (void)data.AddProvider(&translate);
        (void)data.AddProvider(&format);
        settings.SetTReal(HStrNS("volume"), 0.5f);
        settings.SetString(HStrNS("name"), "player");
    }
    gui::CGameDataManager data;
    gui::CSettings settings{HStrNS("Option")};
    gui::CTranslate translate{&data};
    gui::CFormat format;
};

// Reads every setting in every way and writes each back.
void Touch(gui::CSettings& settings)
{
    const res::EditRes& store = settings.GetStore();
    const res::TEditCell* root = store.GetRoot().GetTargetCell();
    const std::uint32_t count = root && root->IsPlainDict() ? root->mCount : 0;
    for (std::uint32_t i = 0; i < count && i < 256; ++i) {
        const HStrNS key = res::EditResRef(const_cast<res::EditRes*>(&store), root->Key(i)).AsStrId(HStrNS());
        qorfuzz::Check(std::strlen(settings.GetString(key)) < (1u << 24));
        const int n = settings.GetInt(key);
        const float r = settings.GetTReal(key);
        settings.SetInt(key, n);
        settings.SetTReal(key, r);
        root = store.GetRoot().GetTargetCell();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc))
        return 0;
    TProviders first;
    const res::CResLock root(&doc);
    (void)first.data.Load(root);
    (void)first.settings.Merge(root(HStrNS("Option"))(HStrNS("data")));
    Touch(first.settings);

    // What was loaded saves and loads again.
    res::EditRes saved;
    qorfuzz::Check(first.data.Save(saved.GetRoot()));
    res::CUnmanagedRes binary;
    qorfuzz::Check(saved.Binarize(binary));
    TProviders second;
    qorfuzz::Check(second.data.Load(res::CResLock(&binary)));
    Touch(second.settings);
    return 0;
}
