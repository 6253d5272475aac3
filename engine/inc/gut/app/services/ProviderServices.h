#pragma once
// The settings, translation and format services: each is at once an
// application service (found in the registry by name or type) and the GUI's
// game-data provider of the same kind (reached by GUI queries through the
// game-data manager by its provider id), so game code and screens share one
// object.
//
//   Service       GetName       provider id
//   CSettings     "CSettings"   given to the constructor (the game: "Option")
//   CTranslate    "CTranslate"  "translate"
//   CFormat       "CFormat"     "format"
//
// A null game-data manager leaves the provider out of the manager.
#include "vyn/app/AppService.h"
#include "gui/game/Format.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gui/game/Translate.h"
#include "vyn/dbg/CommandService.h"
#include "vyn/writer/CTextWriter.h"

namespace qor {

class CSettings : public IAppService, public gui::CSettings, public vyn::dbg::IDbgCommand {
public:
    // Both bases name the same string type; one name for it here.
    using HStrNS = IAppService::HStrNS;
    static constexpr const char* kDumpCommand = "DumpSettings";

    // Adds the provider to `manager` (when given) and registers the debug
    // command "DumpSettings".
    CSettings(gui::CGameDataManager* manager, const HStrNS& providerId);
    // Unregisters the command. The provider is not taken out of the
    // game-data manager, which the application destroys before its services.
    ~CSettings() override;

    static TAppTypeId GetClassType() { return dtl::TypeId<CSettings>(); }
    TAppTypeId GetTypeId() const override { return GetClassType(); }
    HStrNS GetName() const override { return HStrNS("CSettings"); }

    // "DumpSettings": the provider's dump (DoDump). Other names,
    // the arguments and the writer are ignored.
    void CommandExecute(const HStrNS& command, const res::CResLock& arguments, vyn::CTextWriter* output) override;
    // "DumpSettings": the title line "DumpSettings" and one line of
    // description; other names write nothing. A null writer is ignored.
    void CommandHelp(const HStrNS& command, vyn::CTextWriter* output) override;
};

class CTranslate : public IAppService, public gui::CTranslate {
public:
    // Both bases name the same string type; one name for it here.
    using HStrNS = IAppService::HStrNS;
    // Adds the provider to `manager` when given.
    explicit CTranslate(gui::CGameDataManager* manager);

    static TAppTypeId GetClassType() { return dtl::TypeId<CTranslate>(); }
    TAppTypeId GetTypeId() const override { return GetClassType(); }
    HStrNS GetName() const override { return HStrNS("CTranslate"); }
};

class CFormat : public IAppService, public gui::CFormat {
public:
    // Both bases name the same string type; one name for it here.
    using HStrNS = IAppService::HStrNS;
    // Hands `manager` to the provider and adds the provider to it, when given.
    explicit CFormat(gui::CGameDataManager* manager);

    static TAppTypeId GetClassType() { return dtl::TypeId<CFormat>(); }
    TAppTypeId GetTypeId() const override { return GetClassType(); }
    // Its own name, so a lookup of "CTranslate" never finds it in place of
    // the translation service.
    HStrNS GetName() const override { return HStrNS("CFormat"); }
};

} // namespace qor
