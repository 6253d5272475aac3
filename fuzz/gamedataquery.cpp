// libFuzzer target: data-binding descriptions and format texts, as GUI
// controls hand them to the game-data manager. The input is read as a text
// document when it opens with '{' past any comments, else as a binary document with its
// digest appended. Every value of its root dictionary is bound as a query
// over the settings, translation and format providers, read, written and
// refreshed after a change of every provider.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzDoc.h"
#include "gui/game/Format.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/Settings.h"
#include "gui/game/Translate.h"
#include "res/CResLock.h"

using namespace qor;
using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > (1u << 16)) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadTextOrBinary(bytes, size, doc)) return 0;
    const res::CResLock root(&doc);
    gui::CGameDataManager data;
    gui::CSettings settings(HStrNS("Option"));
    gui::CTranslate translate(&data);
    gui::CFormat format;
    (void)data.AddProvider(&settings);
    (void)data.AddProvider(&translate);
    (void)data.AddProvider(&format);
    settings.SetTReal(HStrNS("a"), 12.7f);
    settings.SetString(HStrNS("b"), "text %d %s &");

    const std::uint32_t count = root.GetType() == res::eDict && root.GetCount() < 64 ? root.GetCount() : 0;
    std::unique_ptr<gui::CGameDataQuery[]> queries(new gui::CGameDataQuery[count ? count : 1]);
    auto readAll = [&] {
        for (std::uint32_t i = 0; i < count; ++i) {
            (void)queries[i].GetTimeStamp();
            (void)std::strlen(queries[i].QueryString());
            (void)queries[i].QueryTReal();
            (void)queries[i].QueryBool();
        }
    };
    for (std::uint32_t i = 0; i < count; ++i) data.CreateQuery(&queries[i], root.DictVal(i));
    readAll();
    settings.SetTReal(HStrNS("a"), -3.5f);
    settings.SetString(HStrNS("b"), "%");
    translate.SetCurrentLanguage(2.0f);
    readAll();
    for (std::uint32_t i = 0; i < count; ++i) {
        queries[i].UpdateTReal(1.5f);
        queries[i].UpdateString("written");
        queries[i].UpdateBool(true);
    }
    readAll();
    // Copies carry no provider record and are destroyed on their own.
    for (std::uint32_t i = 0; i < count; ++i) {
        gui::CGameDataQuery copy(queries[i]);
        (void)std::strlen(copy.QueryString());
    }
    return 0;
}
