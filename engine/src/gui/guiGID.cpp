/*
 * Defines the name constants that GUI code compares with the ids it reads from descriptions, and a
 * table of pointers to them in the same order. Code that knows which name it wants uses the
 * variable: ReadState looks up gid_ui in a state, and CTranslate compares an id with gid_oneof.
 * The table lets code walk the whole set without naming its members. Objects in other sources have
 * no fixed construction order relative to these, so a global constructor elsewhere must not count
 * on them being ready.
 */
#include "gui/guiGID.h"

namespace qor::gui {

// Defined in one translation unit, in table order, so their construction
// order (and the reverse order of the static chain) is fixed. Grouped by the
// format that reads them first; a text that several formats read is
// declared once.
TGuiGid gid_name("name");
// Each variable is named gid_ plus its exact text, capitals included: gid_Actions holds "Actions"
// and gid_ESC holds "ESC". Keeping to this lets a maintainer go from a word in a description to
// the code that reads it.
TGuiGid gid_type("type");
TGuiGid gid_x("x");
TGuiGid gid_y("y");
TGuiGid gid_width("width");
TGuiGid gid_height("height");
TGuiGid gid_vspring("vspring");
TGuiGid gid_hspring("hspring");
TGuiGid gid_alpha("alpha");
TGuiGid gid_focusable("focusable");
TGuiGid gid_omnifocus("omnifocus");
TGuiGid gid_focused("focused");
TGuiGid gid_center_hotspot("center_hotspot");
TGuiGid gid_animation("animation");
TGuiGid gid_datasources("datasources");
TGuiGid gid_offscreen("offscreen");
TGuiGid gid_background("background");
TGuiGid gid_true("true");
TGuiGid gid_false("false");
TGuiGid gid_soft("soft");
TGuiGid gid_hard("hard");
TGuiGid gid_linear("linear");
TGuiGid gid_bezier("bezier");
TGuiGid gid_picture("picture");
TGuiGid gid_label("label");
TGuiGid gid_labelmenu("labelmenu");
TGuiGid gid_dock("dock");
TGuiGid gid_button("button");
TGuiGid gid_entrybox("entrybox");
TGuiGid gid_left("left");
TGuiGid gid_right("right");
TGuiGid gid_top("top");
TGuiGid gid_bottom("bottom");
TGuiGid gid_border("border");
TGuiGid gid_file("file");
TGuiGid gid_alphablend("alphablend");
TGuiGid gid_color_r("color_r");
TGuiGid gid_color_g("color_g");
TGuiGid gid_color_b("color_b");
TGuiGid gid_scale("scale");
TGuiGid gid_subrect_x("subrect_x");
TGuiGid gid_subrect_y("subrect_y");
TGuiGid gid_subrect_width("subrect_width");
TGuiGid gid_subrect_height("subrect_height");
TGuiGid gid_file_x2("file_x2");
TGuiGid gid_onclick("onclick");
TGuiGid gid_text("text");
TGuiGid gid_font("font");
TGuiGid gid_textcolor("textcolor");
TGuiGid gid_strokecolor("strokecolor");
TGuiGid gid_align("align");
TGuiGid gid_valign("valign");
TGuiGid gid_effect("effect");
TGuiGid gid_scroll("scroll");
TGuiGid gid_uppercase("uppercase");
TGuiGid gid_middle("middle");
TGuiGid gid_none("none");
TGuiGid gid_shadow("shadow");
TGuiGid gid_strong("strong");
TGuiGid gid_stroke("stroke");
TGuiGid gid_bigstroke("bigstroke");
TGuiGid gid_glow("glow");
TGuiGid gid_options("options");
TGuiGid gid_selectedoption("selectedoption");
TGuiGid gid_onselect("onselect");
TGuiGid gid_horizontal("horizontal");
TGuiGid gid_separation("separation");
TGuiGid gid_offset_x("offset_x");
TGuiGid gid_offset_y("offset_y");
TGuiGid gid_selectedtextcolor("selectedtextcolor");
TGuiGid gid_backgroundimage("backgroundimage");
TGuiGid gid_selectedbackgroundimage("selectedbackgroundimage");
TGuiGid gid_scale_background("scale_background");
TGuiGid gid_items("items");
TGuiGid gid_wraparround("wraparround");
TGuiGid gid_smallsize("smallsize");
TGuiGid gid_alpha_multiplier("alpha_multiplier");
TGuiGid gid_action("action");
// In a UI state this key is optional; ReadState compares its value with gid_popup alone.
TGuiGid gid_mode("mode");
TGuiGid gid_default("default");
TGuiGid gid_email("email");
TGuiGid gid_password("password");
TGuiGid gid_numeric("numeric");
TGuiGid gid_first_number("first_number");
TGuiGid gid_last_number("last_number");
TGuiGid gid_repeat("repeat");
TGuiGid gid_prefix("prefix");
TGuiGid gid_images("images");
TGuiGid gid_glyphs("glyphs");
TGuiGid gid_metrics("metrics");
TGuiGid gid_data("data");
TGuiGid gid_count("count");
TGuiGid gid_codes("codes");
TGuiGid gid_offsetsx("offsetsx");
TGuiGid gid_offsetsy("offsetsy");
TGuiGid gid_widths("widths");
TGuiGid gid_heights("heights");
TGuiGid gid_advances("advances");
TGuiGid gid_dataoffsets("dataoffsets");
TGuiGid gid_kerning("kerning");
TGuiGid gid_ascender("ascender");
TGuiGid gid_descender("descender");
TGuiGid gid_icons("icons");
TGuiGid gid_sizes("sizes");
TGuiGid gid_metafont("metafont");
TGuiGid gid_codepage("codepage");
TGuiGid gid_RLE565("RLE565");
TGuiGid gid_R8G8B8A8("R8G8B8A8");
// Also the id CTranslate::GetId returns, so it names the translation provider as well as being a
// plain text.
TGuiGid gid_translate("translate");
TGuiGid gid_format("format");
// Has two uses in CTranslate: as an id in a query it asks for the current language, and it is the
// key under which Serialize stores the number and UnSerialize finds it. Changing the text would
// cut off blocks already written.
TGuiGid gid_language("language");
// Asks CTranslate for the number of tables added, which QueryTReal returns as a float.
TGuiGid gid_languagecount("languagecount");
// Starts a choice among several keys: a list follows as element 2 and the query giving the index
// as element 3.
TGuiGid gid_oneof("oneof");
TGuiGid gid_keys("keys");
TGuiGid gid_offsets("offsets");
// Key of a state's rows. A row's own key is an action name or a number of seconds, and its value
// must be the name of the target.
TGuiGid gid_Actions("Actions");
// Key of a state's list of module names, which loading turns into bits of mModuleMask.
TGuiGid gid_Modules("Modules");
// Reserved at the root of a state description: an entry with this name goes to the GUI system, so
// no state read from a description can bear it.
TGuiGid gid_VirtualUIs("VirtualUIs");
// Holds either one file or a list of files; both end up in the state's mUIFiles.
TGuiGid gid_ui("ui");
TGuiGid gid_screen("screen");
TGuiGid gid_popup("popup");
// The action that number keys are turned into when states are read, so a row keyed 10 and one
// keyed by this name differ only in mSeconds, 10 against 0.
TGuiGid gid_clock("clock");
TGuiGid gid_resetclock("resetclock");
TGuiGid gid_ANYKEY("ANYKEY");
TGuiGid gid_LSK("LSK");
TGuiGid gid_RSK("RSK");
TGuiGid gid_ESC("ESC");
TGuiGid gid_LEFT("LEFT");
TGuiGid gid_RIGHT("RIGHT");
TGuiGid gid_OK("OK");
TGuiGid gid_sizeX("sizeX");
TGuiGid gid_sizeY("sizeY");
TGuiGid gid_mips("mips");
TGuiGid gid_R4G4B4A4("R4G4B4A4");
TGuiGid gid_LUT8("LUT8");
TGuiGid gid_navigation("navigation");
TGuiGid gid_control("control");
TGuiGid gid_SKIP("SKIP");
TGuiGid gid_option("option");
TGuiGid gid_attract("attract");
TGuiGid gid_AutoResetOptions("AutoResetOptions");
TGuiGid gid_MainMenuImpl("MainMenuImpl");
TGuiGid gid_attract_play_times("attract_play_times");
TGuiGid gid_picturemenu("picturemenu");
TGuiGid gid_center("center");
TGuiGid gid_overlay("overlay");
TGuiGid gid_bigsize("bigsize");
// A further text needs its definition here, its address at the same place in the table below, and
// room for it in kGuiGidCount.
TGuiGid gid_code_version("code_version");

// The entries are addresses of globals, so the table itself is filled before constructors run,
// though the objects it points to are not yet built then. Too many entries for kGuiGidCount stop
// compilation, but too few do not: the remaining places become null pointers, which code walking
// the table would meet. The pointers are const, so an entry cannot be redirected at run time.
TGuiGid* const gGuiGidTable[kGuiGidCount] = {
    &gid_name,
    &gid_type,
    &gid_x,
    &gid_y,
    &gid_width,
    &gid_height,
    &gid_vspring,
    &gid_hspring,
    &gid_alpha,
    &gid_focusable,
    &gid_omnifocus,
    &gid_focused,
    &gid_center_hotspot,
    &gid_animation,
    &gid_datasources,
    &gid_offscreen,
    &gid_background,
    &gid_true,
    &gid_false,
    &gid_soft,
    &gid_hard,
    &gid_linear,
    &gid_bezier,
    &gid_picture,
    &gid_label,
    &gid_labelmenu,
    &gid_dock,
    &gid_button,
    &gid_entrybox,
    &gid_left,
    &gid_right,
    &gid_top,
    &gid_bottom,
    &gid_border,
    &gid_file,
    &gid_alphablend,
    &gid_color_r,
    &gid_color_g,
    &gid_color_b,
    &gid_scale,
    &gid_subrect_x,
    &gid_subrect_y,
    &gid_subrect_width,
    &gid_subrect_height,
    &gid_file_x2,
    &gid_onclick,
    &gid_text,
    &gid_font,
    &gid_textcolor,
    &gid_strokecolor,
    &gid_align,
    &gid_valign,
    &gid_effect,
    &gid_scroll,
    &gid_uppercase,
    &gid_middle,
    &gid_none,
    &gid_shadow,
    &gid_strong,
    &gid_stroke,
    &gid_bigstroke,
    &gid_glow,
    &gid_options,
    &gid_selectedoption,
    &gid_onselect,
    &gid_horizontal,
    &gid_separation,
    &gid_offset_x,
    &gid_offset_y,
    &gid_selectedtextcolor,
    &gid_backgroundimage,
    &gid_selectedbackgroundimage,
    &gid_scale_background,
    &gid_items,
    &gid_wraparround,
    &gid_smallsize,
    &gid_alpha_multiplier,
    &gid_action,
    &gid_mode,
    &gid_default,
    &gid_email,
    &gid_password,
    &gid_numeric,
    &gid_first_number,
    &gid_last_number,
    &gid_repeat,
    &gid_prefix,
    &gid_images,
    &gid_glyphs,
    &gid_metrics,
    &gid_data,
    &gid_count,
    &gid_codes,
    &gid_offsetsx,
    &gid_offsetsy,
    &gid_widths,
    &gid_heights,
    &gid_advances,
    &gid_dataoffsets,
    &gid_kerning,
    &gid_ascender,
    &gid_descender,
    &gid_icons,
    &gid_sizes,
    &gid_metafont,
    &gid_codepage,
    &gid_RLE565,
    &gid_R8G8B8A8,
    &gid_translate,
    &gid_format,
    &gid_language,
    &gid_languagecount,
    &gid_oneof,
    &gid_keys,
    &gid_offsets,
    &gid_Actions,
    &gid_Modules,
    &gid_VirtualUIs,
    &gid_ui,
    &gid_screen,
    &gid_popup,
    &gid_clock,
    &gid_resetclock,
    &gid_ANYKEY,
    &gid_LSK,
    &gid_RSK,
    &gid_ESC,
    &gid_LEFT,
    &gid_RIGHT,
    &gid_OK,
    &gid_sizeX,
    &gid_sizeY,
    &gid_mips,
    &gid_R4G4B4A4,
    &gid_LUT8,
    &gid_navigation,
    &gid_control,
    &gid_SKIP,
    &gid_option,
    &gid_attract,
    &gid_AutoResetOptions,
    &gid_MainMenuImpl,
    &gid_attract_play_times,
    &gid_picturemenu,
    &gid_center,
    &gid_overlay,
    &gid_bigsize,
    &gid_code_version,
};

} // namespace qor::gui
