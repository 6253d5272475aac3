/*
 * Loads the GUI's fonts at start-up. AddFontSlots picks the set by the configuration's name and
 * the display's width, and FillFontSlots hands each file to an IFontSlots, whose version here
 * turns the path into a file id for the font manager.
 */
#include "Startup/FontSlots.h"

#include "Startup/GameDefaults.h"
#include "gui/base/CFontManager.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"
#include "res/resFileId.h"
#include "sal/app/ShellLog.h"
#include "sal/display/CReferenceResolution.h"
#include "vyn/io/FileId.h"

namespace qorhockey {

unsigned FillFontSlots(IFontSlots& fonts, bool tablet, float displayWidth)
{
    unsigned failed = 0;
    for (unsigned slot = 0; slot < kFontSlotCount; ++slot) {
        const char* file = FontSlotFile(slot, tablet, displayWidth);
        if (fonts.AddFont(slot, file)) continue;
        ++failed;
        qor::sal::app::ShellLog("the font %s of slot %u could not be read; texts in it stay empty", file, slot);
    }
    return failed;
}

bool CFontManagerSlots::AddFont(unsigned slot, const char* file) { return mFonts.AddFont(slot, qor::resFileId(file)); }

bool RunsOnTabletConfiguration(const qor::CGameApp& app)
{
    char name[256];
    // Without a full name the test stops before the unfilled buffer is read, and the phone's set
    // is used.
    return app.GetConfigFile().GetFullName(name, sizeof name) && IsTabletConfiguration(name);
}

bool AddFontSlots(qor::CGameApp& app)
{
    qor::gui::CGuiSystem* gui = app.GetGuiSystem();
    qor::gui::CFontManager* manager = gui ? gui->GetFontManager() : nullptr;
    // Covers a missing GUI too, so `gui` needs no check of its own further down.
    if (!manager) {
        qor::sal::app::ShellLog("the application has no GUI font manager; every text stays empty");
        return false;
    }
    CFontManagerSlots slots(*manager);
    (void)FillFontSlots(slots, RunsOnTabletConfiguration(app), gui->GetReferenceResolution().GetDisplayWidth());
    // True even when some fonts did not load: those are only logged.
    return true;
}

} // namespace qorhockey
