#pragma once
// The GUI ids: every key and key word of the GUI's resource formats
// (controls, springs, widgets, fonts, language tables, the data providers,
// the GUI state machine), interned once so that each comparison is one
// identity test. gid_X holds the text "X", spelled as the formats write it.
//
// Each id is a static hash string: it reads as the empty name until the
// string manager starts, and from then on as the case-insensitive item of its
// text. Comparisons ignore letter case, the names do not: gid_left and
// gid_LEFT are two names of one item. The texts are part of every resource
// that stores them and must never change.

#include "vyn/strings/HashString.h"

namespace qor::gui {

using TGuiGid = vyn::StaticHashString<vyn::CHStrMgrNS>;

// Number of ids in the table.
constexpr unsigned int kGuiGidCount = 148;

extern TGuiGid gid_name;
extern TGuiGid gid_type;
extern TGuiGid gid_x;
extern TGuiGid gid_y;
extern TGuiGid gid_width;
extern TGuiGid gid_height;
extern TGuiGid gid_vspring;
extern TGuiGid gid_hspring;
extern TGuiGid gid_alpha;
extern TGuiGid gid_focusable;
extern TGuiGid gid_omnifocus;
extern TGuiGid gid_focused;
extern TGuiGid gid_center_hotspot;
extern TGuiGid gid_animation;
extern TGuiGid gid_datasources;
extern TGuiGid gid_offscreen;
extern TGuiGid gid_background;
extern TGuiGid gid_true;
extern TGuiGid gid_false;
extern TGuiGid gid_soft;
extern TGuiGid gid_hard;
extern TGuiGid gid_linear;
extern TGuiGid gid_bezier;
extern TGuiGid gid_picture;
extern TGuiGid gid_label;
extern TGuiGid gid_labelmenu;
extern TGuiGid gid_dock;
extern TGuiGid gid_button;
extern TGuiGid gid_entrybox;
extern TGuiGid gid_left;
extern TGuiGid gid_right;
extern TGuiGid gid_top;
extern TGuiGid gid_bottom;
extern TGuiGid gid_border;
extern TGuiGid gid_file;
extern TGuiGid gid_alphablend;
extern TGuiGid gid_color_r;
extern TGuiGid gid_color_g;
extern TGuiGid gid_color_b;
extern TGuiGid gid_scale;
extern TGuiGid gid_subrect_x;
extern TGuiGid gid_subrect_y;
extern TGuiGid gid_subrect_width;
extern TGuiGid gid_subrect_height;
extern TGuiGid gid_file_x2;
extern TGuiGid gid_onclick;
extern TGuiGid gid_text;
extern TGuiGid gid_font;
extern TGuiGid gid_textcolor;
extern TGuiGid gid_strokecolor;
extern TGuiGid gid_align;
extern TGuiGid gid_valign;
extern TGuiGid gid_effect;
extern TGuiGid gid_scroll;
extern TGuiGid gid_uppercase;
extern TGuiGid gid_middle;
extern TGuiGid gid_none;
extern TGuiGid gid_shadow;
extern TGuiGid gid_strong;
extern TGuiGid gid_stroke;
extern TGuiGid gid_bigstroke;
extern TGuiGid gid_glow;
extern TGuiGid gid_options;
extern TGuiGid gid_selectedoption;
extern TGuiGid gid_onselect;
extern TGuiGid gid_horizontal;
extern TGuiGid gid_separation;
extern TGuiGid gid_offset_x;
extern TGuiGid gid_offset_y;
extern TGuiGid gid_selectedtextcolor;
extern TGuiGid gid_backgroundimage;
extern TGuiGid gid_selectedbackgroundimage;
extern TGuiGid gid_scale_background;
extern TGuiGid gid_items;
extern TGuiGid gid_wraparround;
extern TGuiGid gid_smallsize;
extern TGuiGid gid_alpha_multiplier;
extern TGuiGid gid_action;
extern TGuiGid gid_mode;
extern TGuiGid gid_default;
extern TGuiGid gid_email;
extern TGuiGid gid_password;
extern TGuiGid gid_numeric;
extern TGuiGid gid_first_number;
extern TGuiGid gid_last_number;
extern TGuiGid gid_repeat;
extern TGuiGid gid_prefix;
extern TGuiGid gid_images;
extern TGuiGid gid_glyphs;
extern TGuiGid gid_metrics;
extern TGuiGid gid_data;
extern TGuiGid gid_count;
extern TGuiGid gid_codes;
extern TGuiGid gid_offsetsx;
extern TGuiGid gid_offsetsy;
extern TGuiGid gid_widths;
extern TGuiGid gid_heights;
extern TGuiGid gid_advances;
extern TGuiGid gid_dataoffsets;
extern TGuiGid gid_kerning;
extern TGuiGid gid_ascender;
extern TGuiGid gid_descender;
extern TGuiGid gid_icons;
extern TGuiGid gid_sizes;
extern TGuiGid gid_metafont;
extern TGuiGid gid_codepage;
extern TGuiGid gid_RLE565;
extern TGuiGid gid_R8G8B8A8;
extern TGuiGid gid_translate;
extern TGuiGid gid_format;
extern TGuiGid gid_language;
extern TGuiGid gid_languagecount;
extern TGuiGid gid_oneof;
extern TGuiGid gid_keys;
extern TGuiGid gid_offsets;
extern TGuiGid gid_Actions;
extern TGuiGid gid_Modules;
extern TGuiGid gid_VirtualUIs;
extern TGuiGid gid_ui;
extern TGuiGid gid_screen;
extern TGuiGid gid_popup;
extern TGuiGid gid_clock;
extern TGuiGid gid_resetclock;
extern TGuiGid gid_ANYKEY;
extern TGuiGid gid_LSK;
extern TGuiGid gid_RSK;
extern TGuiGid gid_ESC;
extern TGuiGid gid_LEFT;
extern TGuiGid gid_RIGHT;
extern TGuiGid gid_OK;
extern TGuiGid gid_sizeX;
extern TGuiGid gid_sizeY;
extern TGuiGid gid_mips;
extern TGuiGid gid_R4G4B4A4;
extern TGuiGid gid_LUT8;
extern TGuiGid gid_navigation;
extern TGuiGid gid_control;
extern TGuiGid gid_SKIP;
extern TGuiGid gid_option;
extern TGuiGid gid_attract;
extern TGuiGid gid_AutoResetOptions;
extern TGuiGid gid_MainMenuImpl;
extern TGuiGid gid_attract_play_times;
extern TGuiGid gid_picturemenu;
extern TGuiGid gid_center;
extern TGuiGid gid_overlay;
extern TGuiGid gid_bigsize;
extern TGuiGid gid_code_version;

// Every id of the table in definition order (kGuiGidCount entries).
extern TGuiGid* const gGuiGidTable[kGuiGidCount];

} // namespace qor::gui
