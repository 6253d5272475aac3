/*
 * Keeps one list of names and lets the preprocessor turn it into the module's id variables, so an
 * id's spelling is written once. QOR_GUT_GIDS declares nothing by itself: it applies whatever
 * macro it is handed to each name in turn, and the expansion below makes extern variables in qor
 * from it. The list's order also numbers the pointer table gGutGids, from 0 for Groups to 154 for
 * Connect, so a name inserted in the middle shifts the indices after it. kGutGidCount is written
 * by hand and sizes that table, so it has to change together with the list.
 */
#pragma once
// The game utilities' global ids: static case-insensitive names, each
// `qor::gid_` followed by its own text, for the keys of scene descriptions,
// the engine's configuration sections, game-state actions, system events and
// the community module's settings. They resolve when the string manager
// starts; an id of another module with the same text is the same name.
//
//   if (key == qor::gid_Groups) ...

#include "vyn/strings/HashString.h"

// X(name) for every id, in definition order.
#define QOR_GUT_GIDS(X)                                                                                                \
    X(Groups)                                                                                                          \
    X(Anims)                                                                                                           \
    X(Cameras)                                                                                                         \
    X(Sequences)                                                                                                       \
    X(Triggers)                                                                                                        \
    X(SendTriggers)                                                                                                    \
    X(PrepareTriggers)                                                                                                 \
    X(PlaySequences)                                                                                                   \
    X(PrepareSequences)                                                                                                \
    X(File)                                                                                                            \
    X(Layer)                                                                                                           \
    X(Fov)                                                                                                             \
    X(Near)                                                                                                            \
    X(Far)                                                                                                             \
    X(Aspect)                                                                                                          \
    X(Types)                                                                                                           \
    X(Loop)                                                                                                            \
    X(Speed)                                                                                                           \
    X(Smooth)                                                                                                          \
    X(AnimTime)                                                                                                        \
    X(Flags)                                                                                                           \
    X(Hierarchy)                                                                                                       \
    X(Property)                                                                                                        \
    X(Shots)                                                                                                           \
    X(ReferenceGroup)                                                                                                  \
    X(Actions)                                                                                                         \
    X(LoadGroup)                                                                                                       \
    X(LoadGroupList)                                                                                                   \
    X(UnloadGroup)                                                                                                     \
    X(UnloadGroupList)                                                                                                 \
    X(SetAnimation)                                                                                                    \
    X(SetAnimationList)                                                                                                \
    X(StopAnimation)                                                                                                   \
    X(SetAnimSpeed)                                                                                                    \
    X(SetFlags)                                                                                                        \
    X(SetFlagsList)                                                                                                    \
    X(SetActiveCamera)                                                                                                 \
    X(SetTransform)                                                                                                    \
    X(CustomAction)                                                                                                    \
    X(Group)                                                                                                           \
    X(Camera)                                                                                                          \
    X(Anim)                                                                                                            \
    X(Events)                                                                                                          \
    X(Name)                                                                                                            \
    X(OnAnimTime)                                                                                                      \
    X(Time)                                                                                                            \
    X(Position)                                                                                                        \
    X(Rotation)                                                                                                        \
    X(Visible)                                                                                                         \
    X(ShadowCast)                                                                                                      \
    X(ShadowRecv)                                                                                                      \
    X(Cullable)                                                                                                        \
    X(Enabled)                                                                                                         \
    X(SceneDraw)                                                                                                       \
    X(Render)                                                                                                          \
    X(Default)                                                                                                         \
    X(SpriteGui)                                                                                                       \
    X(DebugGui)                                                                                                        \
    X(RenderPreset)                                                                                                    \
    X(Config)                                                                                                          \
    X(BlendSorter)                                                                                                     \
    X(None)                                                                                                            \
    X(SortByZ)                                                                                                         \
    X(SortByLayer)                                                                                                     \
    X(Lighting)                                                                                                        \
    X(LightsPerObject)                                                                                                 \
    X(Shadows)                                                                                                         \
    X(Type)                                                                                                            \
    X(ShadowMap)                                                                                                       \
    X(Plannar)                                                                                                         \
    X(Reflection)                                                                                                      \
    X(Render2Texture)                                                                                                  \
    X(Scale)                                                                                                           \
    X(ClearColor)                                                                                                      \
    X(VirtualUIs)                                                                                                      \
    X(mode)                                                                                                            \
    X(screen)                                                                                                          \
    X(popup)                                                                                                           \
    X(ui)                                                                                                              \
    X(Modules)                                                                                                         \
    X(clock)                                                                                                           \
    X(resetclock)                                                                                                      \
    X(FINISH)                                                                                                          \
    X(LEFT)                                                                                                            \
    X(RIGHT)                                                                                                           \
    X(OK)                                                                                                              \
    X(LSK)                                                                                                             \
    X(RSK)                                                                                                             \
    X(ESC)                                                                                                             \
    X(ANYKEY)                                                                                                          \
    X(AppHasFocus)                                                                                                     \
    X(resX)                                                                                                            \
    X(resY)                                                                                                            \
    X(NetworkStatus_Chapa)                                                                                             \
    X(NetworkStatus_Text)                                                                                              \
    X(Community)                                                                                                       \
    X(GCenter)                                                                                                         \
    X(wyndell)                                                                                                         \
    X(Halvern)                                                                                                         \
    X(Dummy)                                                                                                           \
    X(DoComLogin)                                                                                                      \
    X(DoComLogout)                                                                                                     \
    X(DoComDisconnect)                                                                                                 \
    X(DoComCreateAccount)                                                                                              \
    X(DoComChangeAccountInfo)                                                                                          \
    X(DoComRequestFriends)                                                                                             \
    X(DoComRequestLeaderboard)                                                                                         \
    X(DoComReportScore)                                                                                                \
    X(DoComRequestAchievementProgress)                                                                                 \
    X(DoComReportAchievementProgress)                                                                                  \
    X(DoComSwitchNotificationType)                                                                                     \
    X(DoComSwitchNotificationCategory)                                                                                 \
    X(DoComCancel)                                                                                                     \
    X(DoComLogin_Ok)                                                                                                   \
    X(DoComLogout_Ok)                                                                                                  \
    X(DoComDisconnect_Ok)                                                                                              \
    X(DoComCreateAccount_Ok)                                                                                           \
    X(DoComChangeAccountInfo_Ok)                                                                                       \
    X(DoComRequestFriends_Ok)                                                                                          \
    X(DoComRequestLeaderboard_Ok)                                                                                      \
    X(DoComReportScore_Ok)                                                                                             \
    X(DoComRequestAchievementProgress_Ok)                                                                              \
    X(DoComReportAchievementProgress_Ok)                                                                               \
    X(DoComNotification)                                                                                               \
    X(ComNotificationTypeNotImplemented)                                                                               \
    X(ComNotificationCategoryNotImplemented)                                                                           \
    X(ReportAchivementProgress)                                                                                        \
    X(Community_CurrentCommunity)                                                                                      \
    X(Community_LoginName)                                                                                             \
    X(Community_LoginPassword)                                                                                         \
    X(Community_CreateAccount_Login)                                                                                   \
    X(Community_CreateAccount_Nick)                                                                                    \
    X(Community_CreateAccount_Password)                                                                                \
    X(Community_ChangeAccountInfo_Login)                                                                               \
    X(Community_ChangeAccountInfo_Nick)                                                                                \
    X(Community_ChangeAccountInfo_Password)                                                                            \
    X(Community_NotificationCategory)                                                                                  \
    X(Community_NotificationType)                                                                                      \
    X(Community_NotificationText)                                                                                      \
    X(Community_NotificationTextDeveloper)                                                                             \
    X(Community_LeaderboardCategory)                                                                                   \
    X(Community_LeaderboardTimeScope)                                                                                  \
    X(Community_LeaderboardPlayerScope)                                                                                \
    X(Community_LeaderboardRange)                                                                                      \
    X(Community_ReportScore_Category)                                                                                  \
    X(Community_ReportScore_Values)                                                                                    \
    X(Community_ReportAchievementProgress_Achievement)                                                                 \
    X(Community_ReportAchievementProgress_Value)                                                                       \
    X(DoComConnect)                                                                                                    \
    X(DoComConnect_Ok)                                                                                                 \
    X(DoComCanReportOffline)                                                                                           \
    X(DoComCanReportOffline_Yes)                                                                                       \
    X(DoComCanReportOffline_No)                                                                                        \
    X(QueryRequestLeaderboard)                                                                                         \
    X(Connect)

namespace qor {

using TGutGid = vyn::StaticHashString<vyn::CHStrMgrNS>;

// How many ids the module declares.
constexpr unsigned kGutGidCount = 155;

// The ## joins gid_ to the name exactly as the list spells it, so X(Groups) becomes extern TGutGid
// gid_Groups; with the text's own letter case. An operand of ## is not macro-expanded first, so a
// header that defines None as a macro, as X11's does, still leaves gid_None intact; handing the
// name through a further macro layer would lose that. The semicolon is part of the macro because
// the list puts nothing between its entries. A name must be able to end a C++ identifier, so a
// text with a space or a dot cannot be listed.
#define QOR_GUT_GID_DECLARE(name) extern TGutGid gid_##name;
// Must stay inside the namespace and below the TGutGid alias, which the expanded lines use. They
// declare without reserving storage, so an id that is used needs exactly one definition in the
// program. A name listed twice passes here, since an extern declaration may be repeated, but
// defining it twice does not compile. Adding Mode beside mode would give two variables for one
// name, as ids ignore case. In the table declared below, an initializer with fewer than
// kGutGidCount pointers leaves null ones at the end, which a loop over it would meet; one with
// more does not compile.
QOR_GUT_GIDS(QOR_GUT_GID_DECLARE)
#undef QOR_GUT_GID_DECLARE

// Every id, in definition order.
extern TGutGid* const gGutGids[kGutGidCount];

} // namespace qor
