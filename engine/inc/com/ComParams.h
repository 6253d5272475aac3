#pragma once
// The community request and response dictionaries: one writer and one reader
// per dictionary, so that the community module, both back ends, the offline
// report file and the cached query file agree on every key, kind and order.
//
// Writers whose first argument is `out` build a document of their own and
// binarize it into `out` (replacing what it held). Response writers add pairs
// to `dict`, a dictionary cell of the caller's editable resource; list and row
// arguments must be cells of that same resource. Entry writers make a new
// dictionary cell in the resource `any` belongs to and append it to `list`.
// Keys are written in one fixed order, so one writer with the same values
// gives the same bytes (the cached query file compares parameters by bytes).
// A pair the editable resource refuses is left out; writers report nothing.
//
// Readers never fail and never read outside the document: a missing key, a
// node of another kind or an empty lock reads as the default (empty text, 0,
// false, 0.0, an empty list; "Rank" -1). Texts are read only from text nodes,
// integers and booleans only from integer nodes, floats only from float
// nodes, lists only from plain arrays. Every output pointer may be null (the
// key is then not looked up), except the value list of LoadReportScoreParams.
// 64-bit numbers and dates travel as decimal text ("%lld"; dates as seconds
// from GetSecondsFrom1900).
//
//   qor::res::CUnmanagedRes params;
//   qor::com::CreateLoginParams(&params, login, password);
//   qor::com::LoadLoginParams(qor::res::CResLock(&params), &login, &password);

#include "dtl/vector.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "vyn/strings/HashString.h"
#include "vyn/time/TDateTime.h"

namespace qor::com {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// ---- Parameter writers (a document of their own, binarized into out).
// "PlayerId" is left out when empty.

void CreateLoginParams(res::CRes* out, const HStr& loginName, const HStr& password);
void CreateAccountParams(res::CRes* out, const HStr& loginName, const HStr& nick, const HStr& password);
void ChangeAccountInfoParams(res::CRes* out, const HStr& loginName, const HStr& nick, const HStr& password);
// "valores" is written, as an array of decimal texts, even when `values` is
// null or empty.
void CreateReportScoreParams(res::CRes* out, const HStr& playerId, const HStr& category,
                             const dtl::vector<long long>* values);
void CreateReportAchivementProgressParams(res::CRes* out, const HStr& playerId, const HStr& idAchievement,
                                          float progress);
void CreateRequestAchivementsParams(res::CRes* out);
void CreateRequestProgressParams(res::CRes* out, const HStr& playerId);
void CreateRequestLeaderboardParams(res::CRes* out, const HStr& playerId, const HStr& category, const HStr& range,
                                    const HStr& timeScope, const HStr& playerScope);
// One stored report: its player, its request type and a copy of the node of
// `params` with everything below it (nothing under "Params" when empty).
void CreateReportOffLineParams(res::CRes* out, const HStr& playerId, const HStr& type, res::CResLock params);
// The generic response as a document of its own.
void CreateGenericResponse(res::CRes* out, bool ok, const HStr& msgError, const HStr& developerText);

// ---- Response writers (pairs added to dict).

// "Response", then "MsgError" and "MsgDeveloperError" when not empty.
void CreateGenericResponse(res::EditResRef* dict, bool ok, const HStr& msgError, const HStr& developerText);
void CreateLoginResponse(res::EditResRef* dict, bool ok, const HStr& playerId, HStr nick);
void CreateAccountResponse(res::EditResRef* dict, bool ok, const HStr& playerId, const HStr& nick);
void ChangeAccountInfoResponse(res::EditResRef* dict, bool ok);
void CreateReportScoreResponse(res::EditResRef* dict, bool ok);
void CreateReportAchievementProgressResponse(res::EditResRef* dict, bool ok);
void CreateRequestAchievementsResponse(res::EditResRef* dict, bool ok, const res::EditResRef& list);
void CreateRequestProgressResponse(res::EditResRef* dict, bool ok, const res::EditResRef& list);
void CreateRequestFriendsResponse(res::EditResRef* dict, bool ok, const res::EditResRef& list);
void CreateCategoriesResponse(res::EditResRef* dict, bool ok, const res::EditResRef& list);
// "Response", "MaxRows", "NumColumns", "ColumnTexts" (one id per name, in
// order), "Rows", "MyPlayerScore".
void CreateLeaderboardResponse(res::EditResRef* dict, bool ok, const res::EditResRef& rows,
                               const res::EditResRef& myPlayerScore, int maxRows, int numColumns,
                               dtl::vector<HStr>& columnTexts);
// Fills the row dictionary `row` the caller made: "User" {"PlayerId",
// "Nick", "Friend"}, "Columns" (exactly one column), "Rank", "Date"; then
// appends it to `rows` when that is not null.
void CreateLeaderboardRowResponse(res::EditResRef* row, res::EditResRef* rows, int rank, const HStr& playerId,
                                  const HStr& nick, bool isFriend, long long value, const HStr& formattedValue,
                                  vyn::TDateTime date);

// ---- Entry writers (a new dictionary in any's resource, appended to list).

void CreateAchievementRes(res::EditResRef* any, res::EditResRef* list, const HStr& id, const HStr& title,
                          const HStr& image, const HStr& achievedDesc, const HStr& unachievedDesc, int maxPoints,
                          bool hidden);
void CreateProgressRes(res::EditResRef* any, res::EditResRef* list, const HStr& id, float progress, vyn::TDateTime date,
                       bool completed, bool hidden);
void CreateFriendRes(res::EditResRef* any, res::EditResRef* list, const HStr& playerId, const HStr& nick);
void CreateCategorieRes(res::EditResRef* any, res::EditResRef* list, const HStr& id, const HStr& text);
void CreateColumRes(res::EditResRef* any, res::EditResRef* list, int value, const HStr& formattedValue);

// ---- Readers.

void LoadGenericResponse(const res::CResLock& dict, bool* ok, HStr* msgError, HStr* developerText);
void LoadLoginParams(const res::CResLock& dict, HStr* loginName, HStr* password);
void LoadLoginResponse(const res::CResLock& dict, bool* ok, HStr* playerId, HStr* nick);
void LoadAccountResponse(const res::CResLock& dict, bool* ok, HStr* playerId, HStr* nick);
void LoadChangeAccountInfoResponse(const res::CResLock& dict, bool* ok, HStr* playerId, HStr* nick);
void LoadAccountParams(const res::CResLock& dict, HStr* loginName, HStr* nick, HStr* password);
void LoadChangeAccountInfoParams(const res::CResLock& dict, HStr* loginName, HStr* nick, HStr* password);
// Appends one value per element of "valores" (0 for an element that is not
// text); the values already in the list stay.
void LoadReportScoreParams(const res::CResLock& dict, HStr* playerId, HStr* category, dtl::vector<long long>* values);
void LoadReportScoreResponse(const res::CResLock& dict, bool* ok);
void LoadReportAchivementProgressParams(const res::CResLock& dict, HStr* playerId, HStr* idAchievement,
                                        float* progress);
void LoadReportAchievementProgressResponse(const res::CResLock& dict, bool* ok, HStr* msgError);
void LoadRequestAchivementsParams(const res::CResLock& dict);
// List readers: the count and the lock on the list are filled when `count`
// is given ("Achievements", "Achievements", "Friends", "Categories").
void LoadRequestAchievementsResponse(const res::CResLock& dict, bool* ok, unsigned* count, res::CResLock* list);
void LoadRequestProgressResponse(const res::CResLock& dict, bool* ok, unsigned* count, res::CResLock* list);
void LoadRequestFriendsResponse(const res::CResLock& dict, bool* ok, unsigned* count, res::CResLock* list);
void LoadCategoriesResponse(const res::CResLock& dict, bool* ok, unsigned* count, res::CResLock* list);
void LoadAchievement(const res::CResLock& dict, HStr* id, HStr* title, HStr* image, HStr* achievedDesc,
                     HStr* unachievedDesc, int* maxPoints, bool* hidden);
void LoadRequestProgressParams(const res::CResLock& dict, HStr* playerId);
void LoadProgress(const res::CResLock& dict, HStr* id, vyn::TDateTime* date, float* progress, bool* completed,
                  bool* hidden);
void LoadUser(const res::CResLock& dict, HStr* nick, bool* isFriend);
void LoadCategory(const res::CResLock& dict, HStr* id, HStr* text);
void LoadRequestLeaderboardParams(const res::CResLock& dict, HStr* playerId, HStr* category, HStr* range,
                                  HStr* timeScope, HStr* playerScope);
// Appends the column names (an element that is not an id gives the empty
// name); the row count and the rows lock are filled when `rowCount` is given.
void LoadLeaderboardResponse(const res::CResLock& dict, bool* ok, int* rowCount, int* maxRows, int* numColumns,
                             dtl::vector<HStr>* columnTexts, res::CResLock* rows);
// On a row: the columns lock and count are filled only when both are given.
void LoadLeaderboardScore(const res::CResLock& row, int* rank, vyn::TDateTime* date, int* columnCount,
                          res::CResLock* columns);
// On a row: reads its "User" dictionary; a row without one leaves the outputs
// as they were.
void LoadLeaderboardUser(const res::CResLock& row, HStr* playerId, HStr* nick, bool* isFriend);
void LoadLeaderboardColumnVal(const res::CResLock& column, long long* value, HStr* formattedValue);
// The lock on whatever node lies under "Params".
void LoadReportOffLineParams(const res::CResLock& dict, HStr* playerId, HStr* type, res::CResLock* params);

// ---- Reading rules, shared with the result builders and stores.

// The text of a text node (empty otherwise), interned.
HStr ReadText(const res::CResLock& node);
// The name of an id node (empty otherwise).
HStr ReadId(const res::CResLock& node);
// The value of an integer node, `def` otherwise.
int ReadInt(const res::CResLock& node, int def);
// The decimal text of a text node as a 64-bit number (0 otherwise).
long long ReadInt64(const res::CResLock& node);
// The element count of a plain array node, 0 for any other node.
unsigned ListCount(const res::CResLock& node);

} // namespace qor::com
