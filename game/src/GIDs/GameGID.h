#pragma once
// The game's global ids: the fixed names it compares and looks up by
// identity (entity types, module names, virtual keys, animation controls and
// events, community actions, game-data keys, configuration words) and the
// property names of the game's own GUI widgets. gid_X holds the text "X".
//
// Each id is a static hash string: it reads as the empty name until the
// string manager starts, and from then on as the case-insensitive item of
// its text, so gid_true and gid_True are two names of one item. The texts
// are stored in configuration files and must never change.

#include "vyn/strings/HashString.h"

namespace qor {

using TGameGid = vyn::StaticHashString<vyn::CHStrMgrNS>;

// Number of ids in namespace qor.
constexpr unsigned int kGameGidCount = 99;

// Entity types, returned by the entities' GetType.
extern TGameGid gid_CDefender;
extern TGameGid gid_CGoalKeeper;
extern TGameGid gid_CPlayer;
extern TGameGid gid_CPuck;

// Game modules and screens, by their module names.
extern TGameGid gid_Game;
extern TGameGid gid_GameLoader;
extern TGameGid gid_Customizer;
extern TGameGid gid_OnlineMenu;
extern TGameGid gid_WaveChooser;
extern TGameGid gid_ChallengeMenu;
extern TGameGid gid_AchievementsMenu;
extern TGameGid gid_MainMenu;
extern TGameGid gid_GameModesMenu;
extern TGameGid gid_GamePreviewMenu;
extern TGameGid gid_TitleMenu;
extern TGameGid gid_ChallengeSkates;
extern TGameGid gid_HelpMenu;
extern TGameGid gid_ContinueGameModes;
extern TGameGid gid_WaveStats;
extern TGameGid gid_SettingsMenu;
extern TGameGid gid_DummyModule;
extern TGameGid gid_PopUpModule;

// Virtual keys of the game.
extern TGameGid gid_up;
extern TGameGid gid_down;
extern TGameGid gid_left;
extern TGameGid gid_right;
extern TGameGid gid_sprint;
extern TGameGid gid_brake;
extern TGameGid gid_ldeke;
extern TGameGid gid_rdeke;
extern TGameGid gid_lspin;
extern TGameGid gid_rspin;
extern TGameGid gid_showboat;
extern TGameGid gid_shoot;
extern TGameGid gid_menu;
extern TGameGid gid_pause_intro_cam;

// Virtual key events.
extern TGameGid gid_Press;
extern TGameGid gid_Release;

// Control values of the skaters' animation networks.
extern TGameGid gid_Banking;
extern TGameGid gid_CelebrationType;
extern TGameGid gid_CheckAngle;
extern TGameGid gid_CheckType;
extern TGameGid gid_CheckWallDistance;
extern TGameGid gid_DefeatType;
extern TGameGid gid_GKCheckAngle;
extern TGameGid gid_MissAngle;
extern TGameGid gid_MissHeight;
extern TGameGid gid_Nervous;
extern TGameGid gid_RaiseSpeed;
extern TGameGid gid_ShootAngle;
extern TGameGid gid_ShootDistance;
extern TGameGid gid_StopAngle;
extern TGameGid gid_StopHeight;

// Tracked animation events and scene names.
extern TGameGid gid_Footsteps;
extern TGameGid gid_Particles;
extern TGameGid gid_Sounds;
extern TGameGid gid_Voices;
extern TGameGid gid_PuckFree;
extern TGameGid gid_Ritmo;
extern TGameGid gid_Puck;

// Community actions: triggers the community controller registers and the answers it raises.
extern TGameGid gid_VrelCommunityNotification;
extern TGameGid gid_DoVrelLoginConfig_GCenter;
extern TGameGid gid_DoVrelLoginConfig_GCenter_Done;
extern TGameGid gid_DoVrelLoginConfig_Wyndell;
extern TGameGid gid_DoVrelLoginConfig_Wyndell_Done;
extern TGameGid gid_DoVrelStartCommnity;
extern TGameGid gid_DoVrelStartCommnity_Done;
extern TGameGid gid_DoIsAvailable_GCenter;
extern TGameGid gid_DoIsAvailable_GCenter_Yes;
extern TGameGid gid_DoIsAvailable_GCenter_No;
extern TGameGid gid_DoIsAvailable_Wyndell;
extern TGameGid gid_DoIsAvailable_Wyndell_Yes;
extern TGameGid gid_DoIsAvailable_Wyndell_No;
extern TGameGid gid_DoVrelRequestArchievementProgressConfig;
extern TGameGid gid_DoVrelRequestArchievementProgressConfig_Done;
extern TGameGid gid_DoVrelRequestFriendsConfig_GCenter;
extern TGameGid gid_DoVrelRequestFriendsConfig_GCenter_Done;
extern TGameGid gid_DoVrelCreateAccountConfig_Wyndell;
extern TGameGid gid_DoVrelCreateAccountConfig_Wyndell_Done;
extern TGameGid gid_DoVrelCreateAccountConfig_Wyndell_ParamError;
extern TGameGid gid_DoVrelRequestLeaderboardConfig_Wyndell;
extern TGameGid gid_DoVrelRequestLeaderboardConfig_Wyndell_Done;
extern TGameGid gid_DoComLeaderBoards_Wyndell;
extern TGameGid gid_DoVrelRequestLeaderboardConfig_GCenter;
extern TGameGid gid_DoVrelRequestLeaderboardConfig_GCenter_Done;
extern TGameGid gid_DoComLeaderBoards_GCenter;
extern TGameGid gid_DoCommunity_LeaderboardRequest;
extern TGameGid gid_SendPendingAchievements;
extern TGameGid gid_Call_DoComReportAchievementProgress;
extern TGameGid gid_Call_DoComReportScore;
extern TGameGid gid_REPORT_ERROR_CONTINUE;

// Game-data keys of the game modes.
extern TGameGid gid_challenge_score;
extern TGameGid gid_timeattack_score;
extern TGameGid gid_endurance_score;
extern TGameGid gid_wave_text;
extern TGameGid gid_wave_score;

// Words compared with configuration values.
extern TGameGid gid_true;
extern TGameGid gid_True;
extern TGameGid gid_False;

// Every id of namespace qor in definition order.
extern TGameGid* const gGameGidTable[kGameGidCount];

} // namespace qor

namespace qor::gui {

// Number of game widget property ids in namespace qor::gui.
constexpr unsigned int kGameGuiGidCount = 95;

// Slider chooser.
extern TGameGid gid_use_datasource;
extern TGameGid gid_sound;
extern TGameGid gid_clicksound;
extern TGameGid gid_max_option;
extern TGameGid gid_lock_icon;
extern TGameGid gid_alpha_factor;
extern TGameGid gid_not_focused_width;
extern TGameGid gid_not_focused_height;
extern TGameGid gid_focused_width;
extern TGameGid gid_focused_height;
extern TGameGid gid_text_offset_x;
extern TGameGid gid_text_offset_y;
extern TGameGid gid_optionheight;
extern TGameGid gid_arrowup;
extern TGameGid gid_arrowdown;
extern TGameGid gid_is_vertical;
extern TGameGid gid_upper_texts;
extern TGameGid gid_lower_texts;
extern TGameGid gid_upper_color;
extern TGameGid gid_lower_color;
extern TGameGid gid_upper_width;
extern TGameGid gid_upper_height;
extern TGameGid gid_lower_width;
extern TGameGid gid_lower_height;
extern TGameGid gid_lower_rect;
extern TGameGid gid_single_image;
extern TGameGid gid_is_file_x2;
extern TGameGid gid_singleclick;
extern TGameGid gid_arrowmarginx;
extern TGameGid gid_arrowmarginy;
extern TGameGid gid_arrowleft;
extern TGameGid gid_selectedgraphic;
extern TGameGid gid_optionwidth;
extern TGameGid gid_cycling;
extern TGameGid gid_bgcolor;
extern TGameGid gid_color;
extern TGameGid gid_topborder;
extern TGameGid gid_arrowright;

// Slider bar (also bgcolor).
extern TGameGid gid_slider_file;
extern TGameGid gid_thumb_width;
extern TGameGid gid_thumb_height;
extern TGameGid gid_thumb_offset_x;
extern TGameGid gid_thumb_offset_y;
extern TGameGid gid_slider_width;
extern TGameGid gid_slider_height;
extern TGameGid gid_slider_offset_x;
extern TGameGid gid_slider_offset_y;
extern TGameGid gid_thin_file;
extern TGameGid gid_thin_width;
extern TGameGid gid_thin_height;
extern TGameGid gid_thin_offset_x;
extern TGameGid gid_thin_offset_y;
extern TGameGid gid_double_draw;
extern TGameGid gid_maxvalue;
extern TGameGid gid_thumbwidth;
extern TGameGid gid_thumbcolor;
extern TGameGid gid_thumbfile;
extern TGameGid gid_value;
extern TGameGid gid_bordercolor;

// Table view (also bordercolor, bgcolor).
extern TGameGid gid_max_rows;
extern TGameGid gid_bgimage;
extern TGameGid gid_iconmarginy;
extern TGameGid gid_iconmarginx;
extern TGameGid gid_offset;
extern TGameGid gid_titleimage;
extern TGameGid gid_virtualheight;
extern TGameGid gid_innermargin;
extern TGameGid gid_tableprovider;
extern TGameGid gid_titlebgcolor;
extern TGameGid gid_innerborder;
extern TGameGid gid_outerborder;
extern TGameGid gid_titlefont;
extern TGameGid gid_titletextcolor;

// Multi picture.
extern TGameGid gid_pre_selection;
extern TGameGid gid_use_size;
extern TGameGid gid_scale_y2;
extern TGameGid gid_scale_x2;

// Credits view.
extern TGameGid gid_version_line;
extern TGameGid gid_arrow_down;
extern TGameGid gid_arrow_up;
extern TGameGid gid_scrollarrows;
extern TGameGid gid_limit;
extern TGameGid gid_speed;

// Label effect.
extern TGameGid gid_scale_offset_x;
extern TGameGid gid_scale_offset_y;

// Entry box (also sound).
extern TGameGid gid_only_numbers;

// Declared for widgets that have no user yet.
extern TGameGid gid_backheight;
extern TGameGid gid_backwidth;
extern TGameGid gid_frontfile;
extern TGameGid gid_backfile;
extern TGameGid gid_show_arrows;
extern TGameGid gid_show_options;
extern TGameGid gid__visibleoption;
extern TGameGid gid_titleprovider;
extern TGameGid gid_lock_file;

// Every game widget property id in definition order.
extern TGameGid* const gGameGuiGidTable[kGameGuiGidCount];

} // namespace qor::gui
