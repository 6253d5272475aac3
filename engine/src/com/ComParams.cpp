// The community request and response dictionaries (com/ComParams.h).
#include "com/ComParams.h"

#include "ComDict.h"
#include "com/comGID.h"
#include "res/PlainDocWriter.h"
#include "sal/libc/stringOps.h"

namespace qor::com {

using namespace detail;

// ---------------------------------------------------------------- reading rules

HStr ReadText(const CResLock& node)
{
    // The type is tested before the text is taken, so a node of another type, such as an int or an
    // id, reads as an empty text and is never converted. The loaders below count on this for keys
    // that were left out.
    if (node.GetType() != res::eString) return HStr();
    const char* text = node.AsChar(nullptr);
    return text ? HStr(text) : HStr();
}

// Accepts id cells only. A text cell, as PairText writes it, gives an empty name here, so a value
// must be read with the function that matches the way it was written.
HStr ReadId(const CResLock& node) { return node.GetType() == res::eId ? node.AsStrId(HStr()) : HStr(); }

// The default covers a missing key and a cell of the wrong type alike: the text "12" gives def,
// not 12.
int ReadInt(const CResLock& node, int def) { return node.GetType() == res::eInt ? node.AsInt(def) : def; }

long long ReadInt64(const CResLock& node)
{
    // Whole 64-bit values travel as decimal text, the form Int64Text makes, because int cells
    // carry only an int. 5000000000 is stored as "5000000000" and parsed back here; an int cell
    // would read as 0.
    if (node.GetType() != res::eString) return 0;
    const char* text = node.AsChar(nullptr);
    return text ? sal::StrToInt64(text) : 0;
}

// Gives 0 for a missing node, a dictionary or a typed array, so callers can loop up to the count
// without testing the node first.
unsigned ListCount(const CResLock& node)
{
    // Only a plain array is a list; a typed array has no element nodes.
    return node.GetType() == res::eArray && node.GetSize() == 0 ? node.GetCount() : 0u;
}

// ---------------------------------------------------------------- parameter writers

void CreateLoginParams(res::CRes* out, const HStr& loginName, const HStr& password)
{
    // The lambda may capture by reference because WriteDocument runs it before returning. If the
    // scratch document or its root cannot be made, out is left as it was and the caller is not
    // told.
    WriteDocument(out, [&](EditResRef* d) {
        PairText(d, gid_LoginName, loginName);
        PairText(d, gid_Password, password);
    });
}

void CreateAccountParams(res::CRes* out, const HStr& loginName, const HStr& nick, const HStr& password)
{
    // The three texts are written even when empty, so the keys are present in every account
    // document. LoadAccountParams reads them back.
    WriteDocument(out, [&](EditResRef* d) { WriteAccount(d, loginName, nick, password); });
}

void ChangeAccountInfoParams(res::CRes* out, const HStr& loginName, const HStr& nick, const HStr& password)
{
    // Shares WriteAccount with CreateAccountParams, as the two loaders share LoadAccountParams. A
    // key added there appears in both documents.
    WriteDocument(out, [&](EditResRef* d) { WriteAccount(d, loginName, nick, password); });
}

void CreateReportScoreParams(res::CRes* out, const HStr& playerId, const HStr& category,
                             const dtl::vector<long long>* values)
{
    WriteDocument(out, [&](EditResRef* d) {
        // An empty player id is left out. GetText gives an empty text for a missing key, so the
        // loader sees no difference.
        PairOptionalText(d, gid_PlayerId, playerId);
        PairText(d, gid_Category, category);
        // The array is created through the base of d, so that it belongs to the document being
        // written.
        EditResRef list = NewCell(d, res::eArray);
        // This leaves only the lambda: WriteDocument still binarizes the pairs written so far, and
        // the loader finds no values.
        if (list.IsEmpty()) return;
        // A null values pointer is accepted and adds no elements, so LoadReportScoreParams then
        // appends nothing.
        for (unsigned i = 0; values && i < values->size(); ++i) {
            // The longest text is "-9223372036854775808": 20 characters and the closing zero take
            // 21 of the 24 bytes.
            char text[24];
            const unsigned length = Int64Text(text, (*values)[i]);
            (void)list.Add(res::StrData(text, length));
        }
        PairCell(d, gid_valores, list);
    });
}

void CreateReportAchivementProgressParams(res::CRes* out, const HStr& playerId, const HStr& idAchievement,
                                          float progress)
{
    WriteDocument(out, [&](EditResRef* d) {
        PairOptionalText(d, gid_PlayerId, playerId);
        PairText(d, gid_IdAchievement, idAchievement);
        // Must stay a float cell: GetFloat checks the type and would read an int cell as 0.
        PairFloat(d, gid_Progress, progress);
    });
}

void CreateRequestAchivementsParams(res::CRes* out)
{
    // The empty lambda still matters: out receives a valid document whose root dictionary has no
    // pairs, where skipping the call would leave out unchanged.
    WriteDocument(out, [](EditResRef*) {});
}

void CreateRequestProgressParams(res::CRes* out, const HStr& playerId)
{
    WriteDocument(out, [&](EditResRef* d) { PairOptionalText(d, gid_PlayerId, playerId); });
}

void CreateRequestLeaderboardParams(res::CRes* out, const HStr& playerId, const HStr& category, const HStr& range,
                                    const HStr& timeScope, const HStr& playerScope)
{
    // Written twice for every board asked for (the module's request, then
    // the back end's with the player): straight to the binary form, which is
    // what the editable tree below gives for the same pairs.
    if (!out) return;
    res::CPlainDocWriter direct;
    // The direct writer takes a key and then its value as two calls. Keeping both in one helper
    // stops a key from being written without its text.
    auto text = [&](const HStr& key, const HStr& value) {
        direct.Key(key);
        direct.Text(value.c_str(), value.GetLength());
    };
    // Repeats by hand the rule of PairOptionalText, which the fallback below uses for the same
    // key.
    if (!playerId.IsEmpty()) text(gid_PlayerId, playerId);
    text(gid_Category, category);
    text(gid_Range, range);
    text(gid_TimeScope, timeScope);
    text(gid_PlayerScope, playerScope);
    // The editable tree is built only when the direct writer cannot finish. Both branches must
    // list the same keys under the same conditions, or the document would depend on which of them
    // ran.
    if (direct.Finish(*out)) return;
    WriteDocument(out, [&](EditResRef* d) {
        PairOptionalText(d, gid_PlayerId, playerId);
        PairText(d, gid_Category, category);
        PairText(d, gid_Range, range);
        PairText(d, gid_TimeScope, timeScope);
        PairText(d, gid_PlayerScope, playerScope);
    });
}

void CreateReportOffLineParams(res::CRes* out, const HStr& playerId, const HStr& type, res::CResLock params)
{
    WriteDocument(out, [&](EditResRef* d) {
        // Unlike the other request writers, this one stores the player id even when it is empty.
        PairText(d, gid_PlayerId, playerId);
        PairText(d, gid_Type, type);
        // AddPair is called directly here, so the cast does what the HStr parameter of the Pair
        // helpers does elsewhere: it passes the key as a plain name. With empty params the key is
        // left out, and LoadReportOffLineParams hands back an empty node.
        if (!params.IsEmpty()) (void)d->AddPair(static_cast<const HStr&>(gid_Params), params);
    });
}

void CreateGenericResponse(res::CRes* out, bool ok, const HStr& msgError, const HStr& developerText)
{
    // Every request that ends without an answer of its own ends with one of
    // these: written straight to the binary form the editable tree gives.
    if (!out) return;
    res::CPlainDocWriter direct;
    // The response flag is written in every case, as 1 or 0; only the two messages depend on
    // having text.
    direct.Key(gid_Response);
    direct.Int(ok ? 1 : 0);
    auto optional = [&](const HStr& key, const HStr& text) {
        if (text.IsEmpty()) return;
        direct.Key(key);
        direct.Text(text.c_str(), text.GetLength());
    };
    optional(gid_MsgError, msgError);
    optional(gid_MsgDeveloperError, developerText);
    // As with the leaderboard request, a failed direct write falls back to the tree, so a new key
    // has to be added here and in the dictionary overload too.
    if (direct.Finish(*out)) return;
    // Since d is an EditResRef pointer, this picks the overload below that fills a dictionary, and
    // does not call itself again.
    WriteDocument(out, [&](EditResRef* d) { CreateGenericResponse(d, ok, msgError, developerText); });
}

// ---------------------------------------------------------------- response writers

void CreateGenericResponse(EditResRef* dict, bool ok, const HStr& msgError, const HStr& developerText)
{
    if (!dict) return;
    // GetBool reads any int cell other than 0 as true, and a missing flag as false, so an answer
    // without this pair counts as failed.
    PairInt(dict, gid_Response, ok ? 1 : 0);
    PairOptionalText(dict, gid_MsgError, msgError);
    PairOptionalText(dict, gid_MsgDeveloperError, developerText);
}

void CreateLoginResponse(EditResRef* dict, bool ok, const HStr& playerId, HStr nick)
{
    // A login answer has the same layout as an account answer, which lets LoadAccountResponse and
    // LoadLoginResponse share one body as well.
    CreateAccountResponse(dict, ok, playerId, nick);
}

void CreateAccountResponse(EditResRef* dict, bool ok, const HStr& playerId, const HStr& nick)
{
    if (!dict) return;
    PairInt(dict, gid_Response, ok ? 1 : 0);
    // Player id and nick are written even when empty or when ok is false, unlike the optional
    // messages of the generic response.
    PairText(dict, gid_PlayerId, playerId);
    PairText(dict, gid_Nick, nick);
}

void ChangeAccountInfoResponse(EditResRef* dict, bool ok) { WriteOkOnly(dict, ok); }
void CreateReportScoreResponse(EditResRef* dict, bool ok) { WriteOkOnly(dict, ok); }
void CreateReportAchievementProgressResponse(EditResRef* dict, bool ok) { WriteOkOnly(dict, ok); }

void CreateRequestAchievementsResponse(EditResRef* dict, bool ok, const EditResRef& list)
{
    // When list is an empty handle PairCell leaves the key out, and ReadListResponse then reports
    // a count of 0 and an empty list.
    WriteListResponse(dict, ok, gid_Achievements, list);
}
void CreateRequestProgressResponse(EditResRef* dict, bool ok, const EditResRef& list)
{
    // Progress lists use the same key as achievement lists although their entries differ. The
    // dictionary does not say which one it holds, so the reader must know from the request whether
    // to use LoadProgress or LoadAchievement.
    WriteListResponse(dict, ok, gid_Achievements, list);
}
void CreateRequestFriendsResponse(EditResRef* dict, bool ok, const EditResRef& list)
{
    WriteListResponse(dict, ok, gid_Friends, list);
}
void CreateCategoriesResponse(EditResRef* dict, bool ok, const EditResRef& list)
{
    WriteListResponse(dict, ok, gid_Categories, list);
}

void CreateLeaderboardResponse(EditResRef* dict, bool ok, const EditResRef& rows, const EditResRef& myPlayerScore,
                               int maxRows, int numColumns, dtl::vector<HStr>& columnTexts)
{
    if (!dict) return;
    PairInt(dict, gid_Response, ok ? 1 : 0);
    PairInt(dict, gid_MaxRows, maxRows);
    // Stored as given; it is not checked against the number of column texts.
    PairInt(dict, gid_NumColumns, numColumns);
    EditResRef names = NewCell(dict, res::eArray);
    // The names are added as HStr and not as StrData, to match LoadLeaderboardResponse, which
    // reads each one with ReadId. Elements stored as text would come back empty.
    for (unsigned i = 0; !names.IsEmpty() && i < columnTexts.size(); ++i) (void)names.Add(columnTexts[i]);
    PairCell(dict, gid_ColumnTexts, names);
    // Rows and the player's own score are each left out when their handle is empty; the loader
    // then gives a row count of 0.
    PairCell(dict, gid_Rows, rows);
    PairCell(dict, gid_MyPlayerScore, myPlayerScore);
}

void CreateLeaderboardRowResponse(EditResRef* row, EditResRef* rows, int rank, const HStr& playerId, const HStr& nick,
                                  bool isFriend, long long value, const HStr& formattedValue, vyn::TDateTime date)
{
    // The row cell comes from the caller and also supplies the base for the nested cells, so
    // nothing can be written without it.
    if (!row || row->IsEmpty()) return;
    EditResRef user = NewCell(row, res::eDict);
    // If the user cell cannot be made the row is still written, only without its user, and
    // LoadLeaderboardUser then leaves its outputs alone.
    if (!user.IsEmpty()) {
        PairText(&user, gid_PlayerId, playerId);
        PairText(&user, gid_Nick, nick);
        PairInt(&user, gid_Friend, isFriend ? 1 : 0);
        PairCell(row, gid_User, user);
    }
    // A row holds an array of column dictionaries, and this writer puts exactly one in it. The
    // column is filled before it joins the array, and the array before it joins the row.
    EditResRef columns = NewCell(row, res::eArray);
    EditResRef column = NewCell(row, res::eDict);
    if (!columns.IsEmpty() && !column.IsEmpty()) {
        // Stored as text, so a score such as 5000000000, too large for a 32-bit int, survives the
        // trip.
        PairInt64(&column, gid_ColumnVal, value);
        PairText(&column, gid_ColumnFormattedVal, formattedValue);
        (void)columns.Add(column);
        PairCell(row, gid_Columns, columns);
    }
    PairInt(row, gid_Rank, rank);
    PairDate(row, gid_Date, date);
    // The row joins the list last, once all its pairs are in place. With rows null it is filled
    // but not listed.
    if (rows) (void)rows->Add(*row);
}

// ---------------------------------------------------------------- entry writers

void CreateAchievementRes(EditResRef* any, EditResRef* list, const HStr& id, const HStr& title, const HStr& image,
                          const HStr& achievedDesc, const HStr& unachievedDesc, int maxPoints, bool hidden)
{
    // WriteEntry uses any only to create the cell. With a null list, or when no cell can be made,
    // no entry is added and no error is reported.
    WriteEntry(any, list, [&](EditResRef* e) {
        PairText(e, gid_IdAchievement, id);
        PairText(e, gid_TitleAch, title);
        PairText(e, gid_ImageAch, image);
        PairText(e, gid_Achieved_desc, achievedDesc);
        PairText(e, gid_Unachieved_desc, unachievedDesc);
        PairInt(e, gid_MaxPointsAch, maxPoints);
        PairInt(e, gid_HiddenAch, hidden ? 1 : 0);
    });
}

void CreateProgressRes(EditResRef* any, EditResRef* list, const HStr& id, float progress, vyn::TDateTime date,
                       bool completed, bool hidden)
{
    WriteEntry(any, list, [&](EditResRef* e) {
        PairText(e, gid_IdAchievement, id);
        PairFloat(e, gid_Progress, progress);
        // Dates are stored as the decimal text of their seconds from 1900, so they must be read
        // with GetDate and not as an int.
        PairDate(e, gid_Date, date);
        PairInt(e, gid_Completed, completed ? 1 : 0);
        PairInt(e, gid_HiddenAch, hidden ? 1 : 0);
    });
}

void CreateFriendRes(EditResRef* any, EditResRef* list, const HStr& playerId, const HStr& nick)
{
    WriteEntry(any, list, [&](EditResRef* e) {
        PairText(e, gid_PlayerId, playerId);
        PairText(e, gid_Nick, nick);
    });
}

void CreateCategorieRes(EditResRef* any, EditResRef* list, const HStr& id, const HStr& text)
{
    WriteEntry(any, list, [&](EditResRef* e) {
        PairText(e, gid_IdInGameCat, id);
        PairText(e, gid_TextCat, text);
    });
}

void CreateColumRes(EditResRef* any, EditResRef* list, int value, const HStr& formattedValue)
{
    WriteEntry(any, list, [&](EditResRef* e) {
        // The int is widened and stored as text like the score in a leaderboard row, so
        // LoadLeaderboardColumnVal reads both kinds of column.
        PairInt64(e, gid_ColumnVal, value);
        PairText(e, gid_ColumnFormattedVal, formattedValue);
    });
}

// ---------------------------------------------------------------- readers

void LoadGenericResponse(const CResLock& dict, bool* ok, HStr* msgError, HStr* developerText)
{
    // The loaders built on these Get helpers share one contract: a null output is skipped, and a
    // missing or mistyped key overwrites the output with false, zero or an empty text.
    GetBool(dict, gid_Response, ok);
    GetText(dict, gid_MsgError, msgError);
    GetText(dict, gid_MsgDeveloperError, developerText);
}

void LoadLoginParams(const CResLock& dict, HStr* loginName, HStr* password)
{
    GetText(dict, gid_LoginName, loginName);
    GetText(dict, gid_Password, password);
}

void LoadLoginResponse(const CResLock& dict, bool* ok, HStr* playerId, HStr* nick)
{
    GetBool(dict, gid_Response, ok);
    GetText(dict, gid_PlayerId, playerId);
    GetText(dict, gid_Nick, nick);
}

void LoadAccountResponse(const CResLock& dict, bool* ok, HStr* playerId, HStr* nick)
{
    LoadLoginResponse(dict, ok, playerId, nick);
}

void LoadChangeAccountInfoResponse(const CResLock& dict, bool* ok, HStr* playerId, HStr* nick)
{
    LoadLoginResponse(dict, ok, playerId, nick);
}

void LoadAccountParams(const CResLock& dict, HStr* loginName, HStr* nick, HStr* password)
{
    GetText(dict, gid_LoginName, loginName);
    GetText(dict, gid_Nick, nick);
    GetText(dict, gid_Password, password);
}

void LoadChangeAccountInfoParams(const CResLock& dict, HStr* loginName, HStr* nick, HStr* password)
{
    LoadAccountParams(dict, loginName, nick, password);
}

void LoadReportScoreParams(const CResLock& dict, HStr* playerId, HStr* category, dtl::vector<long long>* values)
{
    GetText(dict, gid_PlayerId, playerId);
    GetText(dict, gid_Category, category);
    // The values are optional; with a null vector only the two texts are read.
    if (!values) return;
    const CResLock list = Find(dict, gid_valores);
    const unsigned count = ListCount(list);
    // Values are appended, so anything already in the vector stays in front. An element that is
    // not text adds a 0, which keeps later values in their positions; a failed push_back ends the
    // loop and keeps what was read so far.
    for (unsigned i = 0; i < count; ++i)
        if (!values->push_back(ReadInt64(list.ArrayVal(i)))) return;
}

void LoadReportScoreResponse(const CResLock& dict, bool* ok) { GetBool(dict, gid_Response, ok); }

void LoadReportAchivementProgressParams(const CResLock& dict, HStr* playerId, HStr* idAchievement, float* progress)
{
    GetText(dict, gid_PlayerId, playerId);
    GetText(dict, gid_IdAchievement, idAchievement);
    GetFloat(dict, gid_Progress, progress);
}

void LoadReportAchievementProgressResponse(const CResLock& dict, bool* ok, HStr* msgError)
{
    GetBool(dict, gid_Response, ok);
    // The error text is present in answers from CreateGenericResponse. The writer that stores only
    // the flag adds none, and the text then reads as empty.
    GetText(dict, gid_MsgError, msgError);
}

void LoadRequestAchivementsParams(const CResLock&) {}

void LoadRequestAchievementsResponse(const CResLock& dict, bool* ok, unsigned* count, CResLock* list)
{
    // GetList does nothing without a count, so passing a null count also leaves list unchanged.
    // When the count is 0 the list is reset to an empty node.
    ReadListResponse(dict, gid_Achievements, ok, count, list);
}
void LoadRequestProgressResponse(const CResLock& dict, bool* ok, unsigned* count, CResLock* list)
{
    ReadListResponse(dict, gid_Achievements, ok, count, list);
}
void LoadRequestFriendsResponse(const CResLock& dict, bool* ok, unsigned* count, CResLock* list)
{
    ReadListResponse(dict, gid_Friends, ok, count, list);
}
void LoadCategoriesResponse(const CResLock& dict, bool* ok, unsigned* count, CResLock* list)
{
    ReadListResponse(dict, gid_Categories, ok, count, list);
}

void LoadAchievement(const CResLock& dict, HStr* id, HStr* title, HStr* image, HStr* achievedDesc, HStr* unachievedDesc,
                     int* maxPoints, bool* hidden)
{
    GetText(dict, gid_IdAchievement, id);
    GetText(dict, gid_TitleAch, title);
    GetText(dict, gid_ImageAch, image);
    GetText(dict, gid_Achieved_desc, achievedDesc);
    GetText(dict, gid_Unachieved_desc, unachievedDesc);
    GetInt(dict, gid_MaxPointsAch, maxPoints);
    GetBool(dict, gid_HiddenAch, hidden);
}

void LoadRequestProgressParams(const CResLock& dict, HStr* playerId) { GetText(dict, gid_PlayerId, playerId); }

void LoadProgress(const CResLock& dict, HStr* id, vyn::TDateTime* date, float* progress, bool* completed, bool* hidden)
{
    GetText(dict, gid_IdAchievement, id);
    // A missing date is read as 0 seconds, which gives the start of 1900 and not an unset value.
    GetDate(dict, gid_Date, date);
    GetFloat(dict, gid_Progress, progress);
    GetBool(dict, gid_Completed, completed);
    GetBool(dict, gid_HiddenAch, hidden);
}

void LoadUser(const CResLock& dict, HStr* nick, bool* isFriend)
{
    GetText(dict, gid_Nick, nick);
    GetBool(dict, gid_Friend, isFriend);
}

void LoadCategory(const CResLock& dict, HStr* id, HStr* text)
{
    GetText(dict, gid_IdInGameCat, id);
    GetText(dict, gid_TextCat, text);
}

void LoadRequestLeaderboardParams(const CResLock& dict, HStr* playerId, HStr* category, HStr* range, HStr* timeScope,
                                  HStr* playerScope)
{
    GetText(dict, gid_PlayerId, playerId);
    GetText(dict, gid_Category, category);
    GetText(dict, gid_Range, range);
    GetText(dict, gid_TimeScope, timeScope);
    GetText(dict, gid_PlayerScope, playerScope);
}

void LoadLeaderboardResponse(const CResLock& dict, bool* ok, int* rowCount, int* maxRows, int* numColumns,
                             dtl::vector<HStr>* columnTexts, CResLock* rows)
{
    GetBool(dict, gid_Response, ok);
    GetInt(dict, gid_MaxRows, maxRows);
    GetInt(dict, gid_NumColumns, numColumns);
    if (columnTexts) {
        const CResLock names = Find(dict, gid_ColumnTexts);
        const unsigned count = ListCount(names);
        for (unsigned i = 0; i < count; ++i) {
            // An element that is not an id still adds an empty name, so the index of a name keeps
            // matching its column. A failed push_back stops the loop with the names read so far.
            if (!columnTexts->push_back(ReadId(names.ArrayVal(i)))) break;
        }
    }
    // Rows are handed out only together with their count: with a null rowCount, rows is not
    // touched.
    if (rowCount) {
        unsigned count = 0;
        GetList(dict, gid_Rows, &count, rows);
        *rowCount = static_cast<int>(count);
    }
}

void LoadLeaderboardScore(const CResLock& row, int* rank, vyn::TDateTime* date, int* columnCount, CResLock* columns)
{
    // The default of -1 lets the caller tell a row without a rank from one whose rank is 0.
    GetInt(row, gid_Rank, rank, -1);
    GetDate(row, gid_Date, date);
    // Both outputs are needed here; with either one null, neither is written.
    if (columnCount && columns) {
        unsigned count = 0;
        GetList(row, gid_Columns, &count, columns);
        *columnCount = static_cast<int>(count);
    }
}

void LoadLeaderboardUser(const CResLock& row, HStr* playerId, HStr* nick, bool* isFriend)
{
    const CResLock user = Find(row, gid_User);
    // Returns before touching the outputs, whereas GetText and GetBool would have cleared them.
    // Callers should set their own defaults before the call.
    if (user.GetType() != res::eDict) return;
    GetText(user, gid_PlayerId, playerId);
    GetText(user, gid_Nick, nick);
    GetBool(user, gid_Friend, isFriend);
}

void LoadLeaderboardColumnVal(const CResLock& column, long long* value, HStr* formattedValue)
{
    if (value) *value = ReadInt64(Find(column, gid_ColumnVal));
    GetText(column, gid_ColumnFormattedVal, formattedValue);
}

void LoadReportOffLineParams(const CResLock& dict, HStr* playerId, HStr* type, CResLock* params)
{
    GetText(dict, gid_PlayerId, playerId);
    GetText(dict, gid_Type, type);
    // The node is passed on without a type check, as any cell may be stored there; a missing key
    // gives an empty node.
    if (params) *params = Find(dict, gid_Params);
}

} // namespace qor::com
