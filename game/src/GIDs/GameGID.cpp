/*
 * Defines the identifiers the game shares, one TGameGid object for each text. Those in qor name
 * entity types, modules, keys, animation values, community actions and game data; those in
 * qor::gui name widget properties. Each variable is called gid_ followed by its exact text, so the
 * text can be read off wherever an id is used. Each namespace ends with a table of pointers to its
 * ids in the order of their definitions. A new id therefore needs its definition, its table entry
 * and a matching count.
 */
#include "GIDs/GameGID.h"

namespace qor {

// Entity types, returned by the entities' GetType.
TGameGid gid_CDefender("CDefender");
TGameGid gid_CGoalKeeper("CGoalKeeper");
TGameGid gid_CPlayer("CPlayer");
// The entity type, with the class prefix in its text. gid_Puck below has the text "Puck" and is a
// different id, so the two can't stand in for each other.
TGameGid gid_CPuck("CPuck");

// Game modules and screens, by their module names.
TGameGid gid_Game("Game");
// The texts are module names, so renaming a module means changing its text here too. The compiler
// doesn't notice when the two differ.
TGameGid gid_GameLoader("GameLoader");
TGameGid gid_Customizer("Customizer");
TGameGid gid_OnlineMenu("OnlineMenu");
TGameGid gid_WaveChooser("WaveChooser");
TGameGid gid_ChallengeMenu("ChallengeMenu");
TGameGid gid_AchievementsMenu("AchievementsMenu");
TGameGid gid_MainMenu("MainMenu");
TGameGid gid_GameModesMenu("GameModesMenu");
TGameGid gid_GamePreviewMenu("GamePreviewMenu");
TGameGid gid_TitleMenu("TitleMenu");
TGameGid gid_ChallengeSkates("ChallengeSkates");
TGameGid gid_HelpMenu("HelpMenu");
TGameGid gid_ContinueGameModes("ContinueGameModes");
TGameGid gid_WaveStats("WaveStats");
TGameGid gid_SettingsMenu("SettingsMenu");
TGameGid gid_DummyModule("DummyModule");
TGameGid gid_PopUpModule("PopUpModule");

// Virtual keys of the game.
TGameGid gid_up("up");
// The key texts are all lower case, unlike the module names above and the two key events below.
TGameGid gid_down("down");
TGameGid gid_left("left");
TGameGid gid_right("right");
TGameGid gid_sprint("sprint");
TGameGid gid_brake("brake");
TGameGid gid_ldeke("ldeke");
TGameGid gid_rdeke("rdeke");
TGameGid gid_lspin("lspin");
TGameGid gid_rspin("rspin");
TGameGid gid_showboat("showboat");
TGameGid gid_shoot("shoot");
TGameGid gid_menu("menu");
TGameGid gid_pause_intro_cam("pause_intro_cam");

// Virtual key events.
TGameGid gid_Press("Press");
// Press and release are ids of their own and not part of the key names, so the 14 keys need two
// more ids instead of a pair for each key.
TGameGid gid_Release("Release");

// Control values of the skaters' animation networks.
TGameGid gid_Banking("Banking");
TGameGid gid_CelebrationType("CelebrationType");
TGameGid gid_CheckAngle("CheckAngle");
TGameGid gid_CheckType("CheckType");
TGameGid gid_CheckWallDistance("CheckWallDistance");
TGameGid gid_DefeatType("DefeatType");
// Separate from gid_CheckAngle: the longer text makes it a control value of its own, so setting
// one doesn't set the other.
TGameGid gid_GKCheckAngle("GKCheckAngle");
TGameGid gid_MissAngle("MissAngle");
TGameGid gid_MissHeight("MissHeight");
TGameGid gid_Nervous("Nervous");
TGameGid gid_RaiseSpeed("RaiseSpeed");
TGameGid gid_ShootAngle("ShootAngle");
TGameGid gid_ShootDistance("ShootDistance");
TGameGid gid_StopAngle("StopAngle");
TGameGid gid_StopHeight("StopHeight");

// Tracked animation events and scene names.
TGameGid gid_Footsteps("Footsteps");
TGameGid gid_Particles("Particles");
// Plural and capitalised; the widget property gid_sound in qor::gui is another id with another
// text.
TGameGid gid_Sounds("Sounds");
TGameGid gid_Voices("Voices");
TGameGid gid_PuckFree("PuckFree");
TGameGid gid_Ritmo("Ritmo");
// The plain "Puck", as opposed to the entity type gid_CPuck.
TGameGid gid_Puck("Puck");

// Community actions: triggers the community controller registers and the answers it raises.
TGameGid gid_VrelCommunityNotification("VrelCommunityNotification");
// The text is the name of the controller's method without its "On", here
// OnDoVrelLoginConfig_GCenter. The answer adds a suffix to the trigger's text, so the two sort
// together and are easy to match in the game-state configuration.
TGameGid gid_DoVrelLoginConfig_GCenter("DoVrelLoginConfig_GCenter");
TGameGid gid_DoVrelLoginConfig_GCenter_Done("DoVrelLoginConfig_GCenter_Done");
TGameGid gid_DoVrelLoginConfig_Wyndell("DoVrelLoginConfig_Wyndell");
TGameGid gid_DoVrelLoginConfig_Wyndell_Done("DoVrelLoginConfig_Wyndell_Done");
// The spelling "Commnity" is part of the identifier and returns in the answer below and in the
// controller's OnDoVrelStartCommnity. A corrected text here alone would no longer match a state or
// trigger that uses the present one.
TGameGid gid_DoVrelStartCommnity("DoVrelStartCommnity");
TGameGid gid_DoVrelStartCommnity_Done("DoVrelStartCommnity_Done");
// A question and not a task, so it has two answers, _Yes and _No, in place of a single _Done. A
// state that asks needs a way on for both.
TGameGid gid_DoIsAvailable_GCenter("DoIsAvailable_GCenter");
TGameGid gid_DoIsAvailable_GCenter_Yes("DoIsAvailable_GCenter_Yes");
TGameGid gid_DoIsAvailable_GCenter_No("DoIsAvailable_GCenter_No");
TGameGid gid_DoIsAvailable_Wyndell("DoIsAvailable_Wyndell");
TGameGid gid_DoIsAvailable_Wyndell_Yes("DoIsAvailable_Wyndell_Yes");
TGameGid gid_DoIsAvailable_Wyndell_No("DoIsAvailable_Wyndell_No");
// "Archievement" is likewise spelled this way in trigger, answer and controller method, while
// gid_SendPendingAchievements and gid_Call_DoComReportAchievementProgress use the usual spelling.
// Searching for one form misses the other.
TGameGid gid_DoVrelRequestArchievementProgressConfig("DoVrelRequestArchievementProgressConfig");
TGameGid gid_DoVrelRequestArchievementProgressConfig_Done("DoVrelRequestArchievementProgressConfig_Done");
// The friends request exists for GCenter only; there is no Wyndell id beside it.
TGameGid gid_DoVrelRequestFriendsConfig_GCenter("DoVrelRequestFriendsConfig_GCenter");
TGameGid gid_DoVrelRequestFriendsConfig_GCenter_Done("DoVrelRequestFriendsConfig_GCenter_Done");
TGameGid gid_DoVrelCreateAccountConfig_Wyndell("DoVrelCreateAccountConfig_Wyndell");
TGameGid gid_DoVrelCreateAccountConfig_Wyndell_Done("DoVrelCreateAccountConfig_Wyndell_Done");
// A second answer next to _Done. Account creation is the one step in this list with a _ParamError
// id, so a state that waits for _Done alone has no way on when this one is raised.
TGameGid gid_DoVrelCreateAccountConfig_Wyndell_ParamError("DoVrelCreateAccountConfig_Wyndell_ParamError");
TGameGid gid_DoVrelRequestLeaderboardConfig_Wyndell("DoVrelRequestLeaderboardConfig_Wyndell");
TGameGid gid_DoVrelRequestLeaderboardConfig_Wyndell_Done("DoVrelRequestLeaderboardConfig_Wyndell_Done");
// Has no _Done id of its own, unlike the leaderboard configuration step before it. The same holds
// for gid_DoComLeaderBoards_GCenter.
TGameGid gid_DoComLeaderBoards_Wyndell("DoComLeaderBoards_Wyndell");
TGameGid gid_DoVrelRequestLeaderboardConfig_GCenter("DoVrelRequestLeaderboardConfig_GCenter");
TGameGid gid_DoVrelRequestLeaderboardConfig_GCenter_Done("DoVrelRequestLeaderboardConfig_GCenter_Done");
TGameGid gid_DoComLeaderBoards_GCenter("DoComLeaderBoards_GCenter");
// From here to gid_REPORT_ERROR_CONTINUE the ids have no controller method of the same name with
// "On" in front, so the naming rule of the steps above can't be used to find their handlers.
TGameGid gid_DoCommunity_LeaderboardRequest("DoCommunity_LeaderboardRequest");
TGameGid gid_SendPendingAchievements("SendPendingAchievements");
TGameGid gid_Call_DoComReportAchievementProgress("Call_DoComReportAchievementProgress");
TGameGid gid_Call_DoComReportScore("Call_DoComReportScore");
// Written in capitals throughout, and the text must keep them to stay equal to the variable's
// name.
TGameGid gid_REPORT_ERROR_CONTINUE("REPORT_ERROR_CONTINUE");

// Game-data keys of the game modes.
TGameGid gid_challenge_score("challenge_score");
TGameGid gid_timeattack_score("timeattack_score");
TGameGid gid_endurance_score("endurance_score");
TGameGid gid_wave_text("wave_text");
TGameGid gid_wave_score("wave_score");

// Words compared with configuration values.
TGameGid gid_true("true");
// Both spellings of true have an id, so code can accept either by comparing with both. False has
// only the capitalised one.
TGameGid gid_True("True");
TGameGid gid_False("False");

// Pointers to the 99 ids above, in the order of their definitions: gid_CDefender is entry 0,
// gid_Game entry 4 and gid_up entry 22. The pointers are constant but the ids behind them are not.
// The array size comes from kGameGidCount: with too few entries the rest would silently be null,
// with too many the file doesn't compile. An id inserted in the middle moves the index of each one
// after it.
TGameGid* const gGameGidTable[kGameGidCount] = {
    &gid_CDefender,
    &gid_CGoalKeeper,
    &gid_CPlayer,
    &gid_CPuck,
    &gid_Game,
    &gid_GameLoader,
    &gid_Customizer,
    &gid_OnlineMenu,
    &gid_WaveChooser,
    &gid_ChallengeMenu,
    &gid_AchievementsMenu,
    &gid_MainMenu,
    &gid_GameModesMenu,
    &gid_GamePreviewMenu,
    &gid_TitleMenu,
    &gid_ChallengeSkates,
    &gid_HelpMenu,
    &gid_ContinueGameModes,
    &gid_WaveStats,
    &gid_SettingsMenu,
    &gid_DummyModule,
    &gid_PopUpModule,
    &gid_up,
    &gid_down,
    &gid_left,
    &gid_right,
    &gid_sprint,
    &gid_brake,
    &gid_ldeke,
    &gid_rdeke,
    &gid_lspin,
    &gid_rspin,
    &gid_showboat,
    &gid_shoot,
    &gid_menu,
    &gid_pause_intro_cam,
    &gid_Press,
    &gid_Release,
    &gid_Banking,
    &gid_CelebrationType,
    &gid_CheckAngle,
    &gid_CheckType,
    &gid_CheckWallDistance,
    &gid_DefeatType,
    &gid_GKCheckAngle,
    &gid_MissAngle,
    &gid_MissHeight,
    &gid_Nervous,
    &gid_RaiseSpeed,
    &gid_ShootAngle,
    &gid_ShootDistance,
    &gid_StopAngle,
    &gid_StopHeight,
    &gid_Footsteps,
    &gid_Particles,
    &gid_Sounds,
    &gid_Voices,
    &gid_PuckFree,
    &gid_Ritmo,
    &gid_Puck,
    &gid_VrelCommunityNotification,
    &gid_DoVrelLoginConfig_GCenter,
    &gid_DoVrelLoginConfig_GCenter_Done,
    &gid_DoVrelLoginConfig_Wyndell,
    &gid_DoVrelLoginConfig_Wyndell_Done,
    &gid_DoVrelStartCommnity,
    &gid_DoVrelStartCommnity_Done,
    &gid_DoIsAvailable_GCenter,
    &gid_DoIsAvailable_GCenter_Yes,
    &gid_DoIsAvailable_GCenter_No,
    &gid_DoIsAvailable_Wyndell,
    &gid_DoIsAvailable_Wyndell_Yes,
    &gid_DoIsAvailable_Wyndell_No,
    &gid_DoVrelRequestArchievementProgressConfig,
    &gid_DoVrelRequestArchievementProgressConfig_Done,
    &gid_DoVrelRequestFriendsConfig_GCenter,
    &gid_DoVrelRequestFriendsConfig_GCenter_Done,
    &gid_DoVrelCreateAccountConfig_Wyndell,
    &gid_DoVrelCreateAccountConfig_Wyndell_Done,
    &gid_DoVrelCreateAccountConfig_Wyndell_ParamError,
    &gid_DoVrelRequestLeaderboardConfig_Wyndell,
    &gid_DoVrelRequestLeaderboardConfig_Wyndell_Done,
    &gid_DoComLeaderBoards_Wyndell,
    &gid_DoVrelRequestLeaderboardConfig_GCenter,
    &gid_DoVrelRequestLeaderboardConfig_GCenter_Done,
    &gid_DoComLeaderBoards_GCenter,
    &gid_DoCommunity_LeaderboardRequest,
    &gid_SendPendingAchievements,
    &gid_Call_DoComReportAchievementProgress,
    &gid_Call_DoComReportScore,
    &gid_REPORT_ERROR_CONTINUE,
    &gid_challenge_score,
    &gid_timeattack_score,
    &gid_endurance_score,
    &gid_wave_text,
    &gid_wave_score,
    &gid_true,
    &gid_True,
    &gid_False,
};

} // namespace qor

namespace qor::gui {

// Slider chooser.
TGameGid gid_use_datasource("use_datasource");
// Defined once and used by the entry box as well. A second definition under another widget's
// heading would not compile, so shared properties stay with the first widget that lists them.
TGameGid gid_sound("sound");
TGameGid gid_clicksound("clicksound");
TGameGid gid_max_option("max_option");
TGameGid gid_lock_icon("lock_icon");
TGameGid gid_alpha_factor("alpha_factor");
TGameGid gid_not_focused_width("not_focused_width");
TGameGid gid_not_focused_height("not_focused_height");
TGameGid gid_focused_width("focused_width");
TGameGid gid_focused_height("focused_height");
TGameGid gid_text_offset_x("text_offset_x");
TGameGid gid_text_offset_y("text_offset_y");
TGameGid gid_optionheight("optionheight");
// Spelled without an underscore, as are arrowdown, arrowleft and arrowright. The credits view has
// gid_arrow_up and gid_arrow_down, which are different ids; exchanging them compiles but asks for
// another property.
TGameGid gid_arrowup("arrowup");
TGameGid gid_arrowdown("arrowdown");
TGameGid gid_is_vertical("is_vertical");
TGameGid gid_upper_texts("upper_texts");
TGameGid gid_lower_texts("lower_texts");
TGameGid gid_upper_color("upper_color");
TGameGid gid_lower_color("lower_color");
TGameGid gid_upper_width("upper_width");
TGameGid gid_upper_height("upper_height");
TGameGid gid_lower_width("lower_width");
TGameGid gid_lower_height("lower_height");
TGameGid gid_lower_rect("lower_rect");
TGameGid gid_single_image("single_image");
TGameGid gid_is_file_x2("is_file_x2");
TGameGid gid_singleclick("singleclick");
TGameGid gid_arrowmarginx("arrowmarginx");
TGameGid gid_arrowmarginy("arrowmarginy");
TGameGid gid_arrowleft("arrowleft");
TGameGid gid_selectedgraphic("selectedgraphic");
TGameGid gid_optionwidth("optionwidth");
TGameGid gid_cycling("cycling");
// Shared by the slider chooser, the slider bar and the table view, so a changed text affects all
// three.
TGameGid gid_bgcolor("bgcolor");
TGameGid gid_color("color");
TGameGid gid_topborder("topborder");
// Stands apart from gid_arrowleft. The position matters only for the index in the table below,
// which follows the same order.
TGameGid gid_arrowright("arrowright");

// Slider bar (also bgcolor).
TGameGid gid_slider_file("slider_file");
TGameGid gid_thumb_width("thumb_width");
TGameGid gid_thumb_height("thumb_height");
TGameGid gid_thumb_offset_x("thumb_offset_x");
TGameGid gid_thumb_offset_y("thumb_offset_y");
TGameGid gid_slider_width("slider_width");
TGameGid gid_slider_height("slider_height");
TGameGid gid_slider_offset_x("slider_offset_x");
TGameGid gid_slider_offset_y("slider_offset_y");
TGameGid gid_thin_file("thin_file");
TGameGid gid_thin_width("thin_width");
TGameGid gid_thin_height("thin_height");
TGameGid gid_thin_offset_x("thin_offset_x");
TGameGid gid_thin_offset_y("thin_offset_y");
TGameGid gid_double_draw("double_draw");
TGameGid gid_maxvalue("maxvalue");
// Not the same as gid_thumb_width above, although both belong to the slider bar: the underscore
// makes them two properties.
TGameGid gid_thumbwidth("thumbwidth");
TGameGid gid_thumbcolor("thumbcolor");
TGameGid gid_thumbfile("thumbfile");
TGameGid gid_value("value");
// Also read by the table view, which is why that group doesn't define it again.
TGameGid gid_bordercolor("bordercolor");

// Table view (also bordercolor, bgcolor).
TGameGid gid_max_rows("max_rows");
TGameGid gid_bgimage("bgimage");
TGameGid gid_iconmarginy("iconmarginy");
TGameGid gid_iconmarginx("iconmarginx");
TGameGid gid_offset("offset");
TGameGid gid_titleimage("titleimage");
TGameGid gid_virtualheight("virtualheight");
TGameGid gid_innermargin("innermargin");
TGameGid gid_tableprovider("tableprovider");
TGameGid gid_titlebgcolor("titlebgcolor");
TGameGid gid_innerborder("innerborder");
TGameGid gid_outerborder("outerborder");
TGameGid gid_titlefont("titlefont");
TGameGid gid_titletextcolor("titletextcolor");

// Multi picture.
TGameGid gid_pre_selection("pre_selection");
TGameGid gid_use_size("use_size");
// The y ids come before the x ids here, the reverse of the offset pairs elsewhere. The table keeps
// this order too.
TGameGid gid_scale_y2("scale_y2");
TGameGid gid_scale_x2("scale_x2");

// Credits view.
TGameGid gid_version_line("version_line");
TGameGid gid_arrow_down("arrow_down");
// The credits view's own spelling with an underscore; gid_arrowup belongs to the slider chooser.
TGameGid gid_arrow_up("arrow_up");
TGameGid gid_scrollarrows("scrollarrows");
TGameGid gid_limit("limit");
TGameGid gid_speed("speed");

// Label effect.
TGameGid gid_scale_offset_x("scale_offset_x");
TGameGid gid_scale_offset_y("scale_offset_y");

// Entry box (also sound).
TGameGid gid_only_numbers("only_numbers");

// Declared for widgets that have no user yet.
TGameGid gid_backheight("backheight");
// Although nothing uses them yet, the ids of this group have entries in the table. Removing one
// means removing its entry and lowering kGameGuiGidCount as well.
TGameGid gid_backwidth("backwidth");
TGameGid gid_frontfile("frontfile");
TGameGid gid_backfile("backfile");
TGameGid gid_show_arrows("show_arrows");
TGameGid gid_show_options("show_options");
// The text itself starts with an underscore, so the variable has two in a row. Dropping one would
// break the rule that the name is gid_ plus the text.
TGameGid gid__visibleoption("_visibleoption");
TGameGid gid_titleprovider("titleprovider");
TGameGid gid_lock_file("lock_file");

// The same arrangement for the 95 widget ids, from gid_use_datasource at entry 0 to gid_lock_file
// at entry 94. A shared property such as gid_bgcolor appears once, at its place in the first
// group. The count is separate from kGameGidCount, so an index means something only together with
// its own table.
TGameGid* const gGameGuiGidTable[kGameGuiGidCount] = {
    &gid_use_datasource,
    &gid_sound,
    &gid_clicksound,
    &gid_max_option,
    &gid_lock_icon,
    &gid_alpha_factor,
    &gid_not_focused_width,
    &gid_not_focused_height,
    &gid_focused_width,
    &gid_focused_height,
    &gid_text_offset_x,
    &gid_text_offset_y,
    &gid_optionheight,
    &gid_arrowup,
    &gid_arrowdown,
    &gid_is_vertical,
    &gid_upper_texts,
    &gid_lower_texts,
    &gid_upper_color,
    &gid_lower_color,
    &gid_upper_width,
    &gid_upper_height,
    &gid_lower_width,
    &gid_lower_height,
    &gid_lower_rect,
    &gid_single_image,
    &gid_is_file_x2,
    &gid_singleclick,
    &gid_arrowmarginx,
    &gid_arrowmarginy,
    &gid_arrowleft,
    &gid_selectedgraphic,
    &gid_optionwidth,
    &gid_cycling,
    &gid_bgcolor,
    &gid_color,
    &gid_topborder,
    &gid_arrowright,
    &gid_slider_file,
    &gid_thumb_width,
    &gid_thumb_height,
    &gid_thumb_offset_x,
    &gid_thumb_offset_y,
    &gid_slider_width,
    &gid_slider_height,
    &gid_slider_offset_x,
    &gid_slider_offset_y,
    &gid_thin_file,
    &gid_thin_width,
    &gid_thin_height,
    &gid_thin_offset_x,
    &gid_thin_offset_y,
    &gid_double_draw,
    &gid_maxvalue,
    &gid_thumbwidth,
    &gid_thumbcolor,
    &gid_thumbfile,
    &gid_value,
    &gid_bordercolor,
    &gid_max_rows,
    &gid_bgimage,
    &gid_iconmarginy,
    &gid_iconmarginx,
    &gid_offset,
    &gid_titleimage,
    &gid_virtualheight,
    &gid_innermargin,
    &gid_tableprovider,
    &gid_titlebgcolor,
    &gid_innerborder,
    &gid_outerborder,
    &gid_titlefont,
    &gid_titletextcolor,
    &gid_pre_selection,
    &gid_use_size,
    &gid_scale_y2,
    &gid_scale_x2,
    &gid_version_line,
    &gid_arrow_down,
    &gid_arrow_up,
    &gid_scrollarrows,
    &gid_limit,
    &gid_speed,
    &gid_scale_offset_x,
    &gid_scale_offset_y,
    &gid_only_numbers,
    &gid_backheight,
    &gid_backwidth,
    &gid_frontfile,
    &gid_backfile,
    &gid_show_arrows,
    &gid_show_options,
    &gid__visibleoption,
    &gid_titleprovider,
    &gid_lock_file,
};

} // namespace qor::gui
