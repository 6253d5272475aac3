#pragma once
// The GUI's thirteen font slots, filled once at start-up from the device's
// font set (GameDefaults: FontSlotFile): the tablet's set when the
// application runs on the tablet's configuration, the phone's otherwise.
// The layouts name these slots by number; the fonts are drawn in layout
// units, which the GUI scales from its reference resolution to the display.
namespace qor {
class CGameApp;
} // namespace qor

namespace qor::gui {
class CFontManager;
} // namespace qor::gui

namespace qorhockey {

// Where the slots go: the GUI's font manager, or a test's record.
class IFontSlots {
public:
    virtual ~IFontSlots() = default;
    // Loads `file` into slot `slot`; false when it does not load.
    virtual bool AddFont(unsigned slot, const char* file) = 0;
};

// Fills slots 0 to 12 in order from the tablet's set or the phone's (whose
// slot 7 follows the display's width in pixels). The number of slots whose
// file did not load (each named in the log); the others are filled all the
// same.
unsigned FillFontSlots(IFontSlots& fonts, bool tablet, float displayWidth);

// The slots over a font manager (loading each file at once).
class CFontManagerSlots final : public IFontSlots {
public:
    explicit CFontManagerSlots(qor::gui::CFontManager& fonts) : mFonts(fonts) {}
    bool AddFont(unsigned slot, const char* file) override;

private:
    qor::gui::CFontManager& mFonts;
};

// Whether the application runs on the tablet's configuration: its
// configuration file is the tablet's (folder and name, in any letter case).
[[nodiscard]] bool RunsOnTabletConfiguration(const qor::CGameApp& app);

// The application's GUI font manager filled for its configuration and its
// display's width. False, logged, when the application has no GUI.
bool AddFontSlots(qor::CGameApp& app);

} // namespace qorhockey
