// The request handlers of the community server (Handler.h).
#include "Handler.h"

#include <climits>
#include <cmath>
#include <vector>

#include "com/ComParams.h"
#include "com/ScratchDocument.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/time/TDateTime.h"

namespace qor::communityd {

namespace {

using com::HStr;
using res::CResLock;
using res::EditResRef;

// Whether the document makes one protocol payload (a payload that would
// pass the protocol's limit is refused by its maker).
bool FitsOnePayload(const res::CRes& answer) { return vynNetData(answer).IsOk(); }

// Gives the text under `key`, or an empty string when `dict` is no dictionary, the key is absent,
// or the node is neither a string nor an id. Callers can't tell a missing value from an empty one,
// so those that need a value test for emptiness themselves.
std::string Text(const CResLock& dict, const char* key)
{
    if (dict.GetType() != res::eDict) return std::string();
    const CResLock node = dict.DictFind(HStr(key));
    if (node.GetType() != res::eString && node.GetType() != res::eId) return std::string();
    const char* text = node.AsChar(nullptr);
    return text ? std::string(text) : std::string();
}

// Printable and within bounds: what a login name and a nick may be.
bool GoodName(const std::string& s, std::size_t max)
{
    // The bound counts bytes, not characters, so a name in a multi-byte encoding reaches it with
    // fewer letters.
    if (s.empty() || s.size() > max) return false;
    // The bytes are read as unsigned, so those from 0x80 up pass and UTF-8 names are accepted; as
    // signed chars they would be negative and fall under the 0x20 test.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string Decimal(std::int64_t v) { return std::to_string(v); }

vyn::TDateTime Date(std::int64_t seconds)
{
    vyn::TDateTime d;
    d.SetFromSeconds1900(seconds);
    return d;
}

// "Range_A_B" (any letter case) with 1 <= A <= B: the ranks A..B.
bool ParseRange(const std::string& text, int& first, int& last)
{
    const std::string prefix = "range_";
    // The size test comes first and demands at least one character after the prefix. `first` and
    // `last` are written only once the whole text has been accepted.
    if (text.size() <= prefix.size() || !SameName(text.substr(0, prefix.size()), prefix)) return false;
    long long a = 0, b = 0;
    std::size_t i = prefix.size();
    // Reads at most nine digits from `i` on and fails if there is none. A tenth digit stays
    // unread, so the check for '_' or for the end of the text then rejects the range.
    auto number = [&](long long& out) {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9) out = out * 10 + (text[i++] - '0');
        return i > start;
    };
    // The order matters, as each step moves `i`. For "Range_1_10" it reads 1, steps over '_',
    // reads 10 and finds the end; "Range_1_10x" fails on the last test, "Range_5" for want of a
    // second '_'.
    if (!number(a) || i >= text.size() || text[i++] != '_' || !number(b) || i != text.size()) return false;
    if (a < 1 || b < a) return false;
    // Nine digits give at most 999999999, so both casts keep the value.
    first = static_cast<int>(a);
    last = static_cast<int>(b);
    return true;
}

// The first day of a time scope (days since 1970, UTC); false when unknown.
bool ScopeStart(const std::string& scope, std::int64_t now, std::int64_t& fromDay)
{
    // Division rounded down, also before 1970, where plain integer division would round towards
    // zero: 100000 gives day 1, -1 gives day -1 and -86401 gives day -2.
    const std::int64_t today = now >= 0 ? now / 86400 : -((-now + 86399) / 86400);
    if (SameName(scope, "TimeScope_AllTime"))
        fromDay = LLONG_MIN;
    else if (SameName(scope, "TimeScope_Week"))
        fromDay = today - 6;
    else if (SameName(scope, "TimeScope_Today"))
        fromDay = today;
    else
        return false;
    // A week is today and the six days before it: on day 20000 it starts at 19994. All time uses
    // the lowest value there is, so no day comes before it.
    return true;
}

// One request's work: fills `result` with a typed response or a failure.
class CRequest {
public:
    // Apart from the time, everything is held by reference: the object serves one request, and
    // what it is given must outlive its use. Handlers change the session in place, so a login made
    // here is seen by the connection's next request.
    CRequest(CStore& store, const CCatalogue& catalogue, const THandlerOptions& options, TSession& session,
             std::int64_t now, res::EditRes& doc, EditResRef& result, const CResLock& params)
        : mStore(store), mCatalogue(catalogue), mOptions(options), mSession(session), mNow(now), mDoc(doc),
          mResult(result), mParams(params)
    {}

    void Run(const std::string& type)
    {
        struct TEntry {
            const char* mType;
            void (CRequest::*mRun)();
        };
        // A new request type needs a handler and a line here. The whole name must match, letter
        // case aside, so each spelling here is what clients have to send.
        static const TEntry kTypes[] = {
            {"login", &CRequest::Login},
            {"logout", &CRequest::Logout},
            {"CreateAccount", &CRequest::CreateAccount},
            {"ChangeAccountInfo", &CRequest::ChangeAccountInfo},
            {"RequestConfigParams", &CRequest::Categories},
            {"RequestLeaderboard", &CRequest::Leaderboard},
            {"ReportScore", &CRequest::ReportScore},
            {"RequestAchievements", &CRequest::Achievements},
            {"RequestAchievementProgress", &CRequest::Progress},
            {"ReportAchivementProgress", &CRequest::ReportProgress},
        };
        for (const TEntry& e : kTypes)
            if (SameName(type, e.mType)) return (this->*e.mRun)();
        // Only the first 64 bytes of the unknown name are echoed, so a client can't swell the
        // answer with a long one.
        Fail(kErrUnknownType, "no request type " + type.substr(0, 64));
    }

    // Returns nothing, so handlers can write `return Fail(...)` to answer and leave in one step.
    void Fail(const char* code, const std::string& text)
    {
        com::CreateGenericResponse(&mResult, false, HStr(code), HStr(text.c_str()));
    }

private:
    // Writes the failure answer itself; on false the caller just returns.
    bool NeedLogin()
    {
        if (mSession.mPlayer != 0) return true;
        Fail(kErrNeedLogin, "log in first");
        return false;
    }
    // Cells come from the document that holds the answer, the one `WriteAnswer` made for this
    // request.
    EditResRef NewCell(res::EType type) { return mDoc.Create(type); }

    void Login()
    {
        HStr login;
        com::LoadLoginParams(mParams, &login, nullptr);
        const std::string password = Text(mParams, "Password");
        std::int64_t id = 0;
        std::string nick, stored;
        // A new login ends the one before, whatever its outcome.
        mSession.mPlayer = 0;
        // The bounds are tested before the store is asked, so an overlong name or password never
        // costs a password check. A bad name, a long password and a failed check share one answer,
        // which doesn't tell the client which it was.
        if (!GoodName(login.c_str(), CHandler::kMaxLogin) || password.size() > CHandler::kMaxPassword ||
            !mStore.CheckLogin(login.c_str(), password, &id, &nick, &stored)) {
            Fail(kErrWrongLogin, "unknown login or wrong password");
            return;
        }
        // The session takes the login name as the store gave it back, not as the client typed it.
        // After a failed login the old name and nick may remain, so `mPlayer` alone tells whether
        // somebody is logged in.
        mSession.mPlayer = id;
        mSession.mLogin = stored;
        mSession.mNick = nick;
        com::CreateLoginResponse(&mResult, true, HStr(Decimal(id).c_str()), HStr(nick.c_str()));
    }

    // Succeeds even when nobody is logged in. The request count is left alone, so logging out
    // doesn't renew the connection's allowance.
    void Logout()
    {
        mSession.mPlayer = 0;
        mSession.mLogin.clear();
        mSession.mNick.clear();
        com::CreateGenericResponse(&mResult, true, HStr(), HStr());
    }

    // Login name, nick and password of an account request, checked.
    bool AccountParams(std::string& login, std::string& nick, std::string& password)
    {
        HStr l, n;
        com::LoadAccountParams(mParams, &l, &n, nullptr);
        login = l.c_str();
        nick = n.c_str();
        password = Text(mParams, "Password");
        // An empty password is refused here, whereas `Login` leaves it to the store to judge.
        if (GoodName(login, CHandler::kMaxLogin) && GoodName(nick, CHandler::kMaxNick) && !password.empty() &&
            password.size() <= CHandler::kMaxPassword)
            return true;
        Fail(kErrBadParams, "login name and nick of 1 to 64 printable characters and a password of 1 to 256 "
                            "characters are needed");
        return false;
    }

    void CreateAccount()
    {
        std::string login, nick, password;
        if (!AccountParams(login, nick, password)) return;
        std::int64_t id = 0;
        // The session is touched only after `eOk`. When the name is taken or the store fails, a
        // player already logged in on this connection stays so, unlike after a failed `Login`.
        switch (mStore.CreateAccount(login, nick, password, mOptions.mIterations, &id)) {
        case CStore::EAccount::eTaken: return Fail(kErrLoginInUse, "the login name is taken");
        case CStore::EAccount::eFailed: return Fail(kErrStore, "the account could not be stored");
        case CStore::EAccount::eOk: break;
        }
        // The new account is logged in on this connection.
        mSession.mPlayer = id;
        mSession.mLogin = login;
        mSession.mNick = nick;
        com::CreateAccountResponse(&mResult, true, HStr(Decimal(id).c_str()), HStr(nick.c_str()));
    }

    void ChangeAccountInfo()
    {
        if (!NeedLogin()) return;
        std::string login, nick, password;
        if (!AccountParams(login, nick, password)) return;
        // Only the account logged in on this connection may be changed.
        if (!SameName(login, mSession.mLogin)) return Fail(kErrBadParams, "not the account logged in");
        // The account is picked by the session's player id; the login name sent along only has to
        // agree with it. Nick and password are both replaced, and the login name can't be changed
        // this way.
        if (!mStore.ChangeAccount(mSession.mPlayer, nick, password, mOptions.mIterations))
            return Fail(kErrStore, "the account could not be stored");
        // Set after the store has accepted the change, so a failure leaves the session with the
        // old nick.
        mSession.mNick = nick;
        com::ChangeAccountInfoResponse(&mResult, true);
    }

    // Needs no login and reads the catalogue alone, as does `Achievements`; `CatalogueFits` relies
    // on this when it runs both without an open store.
    void Categories()
    {
        EditResRef list = NewCell(res::eArray);
        for (const TCategory& c : mCatalogue.Categories())
            com::CreateCategorieRes(&list, &list, HStr(c.mId.c_str()), HStr(c.mTitle.c_str()));
        com::CreateCategoriesResponse(&mResult, true, list);
    }

    // Hidden achievements are sent too, marked by their flag; hiding them is left to the client.
    void Achievements()
    {
        EditResRef list = NewCell(res::eArray);
        for (const TAchievement& a : mCatalogue.Achievements())
            com::CreateAchievementRes(&list, &list, HStr(a.mId.c_str()), HStr(a.mTitle.c_str()), HStr(a.mImage.c_str()),
                                      HStr(a.mAchievedDesc.c_str()), HStr(a.mUnachievedDesc.c_str()), a.mPoints,
                                      a.mHidden);
        com::CreateRequestAchievementsResponse(&mResult, true, list);
    }

    void Progress()
    {
        if (!NeedLogin()) return;
        std::vector<CStore::TProgress> stored;
        if (!mStore.ReadProgress(mSession.mPlayer, &stored)) return Fail(kErrStore, "the progress could not be read");
        EditResRef list = NewCell(res::eArray);
        for (const CStore::TProgress& p : stored) {
            const TAchievement* a = mCatalogue.FindAchievement(p.mId);
            if (!a) continue; // dropped from the catalogue since
            // Id and hidden flag come from the catalogue, so a changed flag also applies to
            // progress stored earlier.
            com::CreateProgressRes(&list, &list, HStr(a->mId.c_str()), static_cast<float>(p.mProgress), Date(p.mDate),
                                   p.mCompleted, a->mHidden);
        }
        com::CreateRequestProgressResponse(&mResult, true, list);
    }

    void ReportProgress()
    {
        if (!NeedLogin()) return;
        HStr id;
        float progress = 0.0f;
        com::LoadReportAchivementProgressParams(mParams, nullptr, &id, &progress);
        const TAchievement* a = mCatalogue.FindAchievement(id.c_str());
        if (!a) return Fail(kErrUnknownAchievement, std::string("no achievement ") + id.c_str());
        // Must come before the clamp: NaN compares false with both bounds and would pass through
        // it to the store.
        if (!std::isfinite(progress)) return Fail(kErrBadParams, "the progress is not a number");
        // Out-of-range progress is pulled to the nearest bound rather than refused: -5 becomes 0
        // and 120 becomes 100.
        const double value = progress < 0.0f ? 0.0 : progress > 100.0f ? 100.0 : static_cast<double>(progress);
        // Stored under the catalogue's id, not the text the client sent.
        if (!mStore.ReportProgress(mSession.mPlayer, a->mId, value, mNow))
            return Fail(kErrStore, "the progress could not be stored");
        com::CreateReportAchievementProgressResponse(&mResult, true);
    }

    void ReportScore()
    {
        if (!NeedLogin()) return;
        HStr category;
        dtl::vector<long long> values;
        com::LoadReportScoreParams(mParams, nullptr, &category, &values);
        const TCategory* c = mCatalogue.FindCategory(category.c_str());
        if (!c) return Fail(kErrUnknownCategory, std::string("no leaderboard ") + category.c_str());
        // Only the first value is stored; further ones are ignored without an error.
        if (values.empty()) return Fail(kErrBadParams, "the report holds no score");
        if (!mStore.ReportScore(mSession.mPlayer, c->mId, values[0], c->mLowerIsBetter, mNow))
            return Fail(kErrStore, "the score could not be stored");
        com::CreateReportScoreResponse(&mResult, true);
    }

    // Open to clients that aren't logged in; the store is then asked with player id 0. All
    // parameters are checked before it is read.
    void Leaderboard()
    {
        HStr category, range, timeScope, playerScope;
        com::LoadRequestLeaderboardParams(mParams, nullptr, &category, &range, &timeScope, &playerScope);
        const TCategory* c = mCatalogue.FindCategory(category.c_str());
        if (!c) return Fail(kErrUnknownCategory, std::string("no leaderboard ") + category.c_str());
        int first = 0, last = 0;
        // A range that is too long is shortened, not refused: Range_1_500 becomes ranks 1 to 100,
        // and Range_51_60 stays as it is.
        if (!ParseRange(range.c_str(), first, last)) return Fail(kErrBadParams, "the range is not Range_A_B");
        // At most one page of rows, whatever range was asked for.
        if (last - first >= CHandler::kMaxPageRows) last = first + CHandler::kMaxPageRows - 1;
        std::int64_t fromDay = 0;
        if (!ScopeStart(timeScope.c_str(), mNow, fromDay)) return Fail(kErrBadParams, "unknown time scope");
        if (!SameName(playerScope.c_str(), "PlayerScope_Global")) return Fail(kErrBadParams, "unknown player scope");

        std::vector<CStore::TRow> rows;
        CStore::TRow mine;
        bool hasMine = false;
        std::int64_t total = 0;
        if (!mStore.ReadPage(c->mId, c->mLowerIsBetter, fromDay, first, last, mSession.mPlayer, &rows, &mine, &hasMine,
                             &total))
            return Fail(kErrStore, "the leaderboard could not be read");
        EditResRef rowList = NewCell(res::eArray);
        for (const CStore::TRow& r : rows) {
            EditResRef row = NewCell(res::eDict);
            WriteRow(&row, &rowList, r);
        }
        EditResRef own = NewCell(res::eDict);
        // Without a row of the player's own, `own` goes out as an empty dictionary. The null list
        // keeps this row out of the page's rows.
        if (hasMine) WriteRow(&own, nullptr, mine);
        dtl::vector<HStr> columns;
        (void)columns.push_back(HStr(c->mLowerIsBetter ? "Time" : "Score"));
        // The total is counted in 64 bits but sent as an int, so a larger one is capped at
        // `INT_MAX` instead of wrapping.
        com::CreateLeaderboardResponse(&mResult, true, rowList, own, total > INT_MAX ? INT_MAX : int(total), 1,
                                       columns);
    }

    // Shared by the page's rows and the player's own, so both have the same form. The score goes
    // out twice, as a number and as decimal text.
    void WriteRow(EditResRef* row, EditResRef* rows, const CStore::TRow& r)
    {
        const std::string value = Decimal(r.mValue);
        com::CreateLeaderboardRowResponse(row, rows, r.mRank, HStr(Decimal(r.mPlayer).c_str()), HStr(r.mNick.c_str()),
                                          false, r.mValue, HStr(value.c_str()), Date(r.mDate));
    }

    CStore& mStore;
    const CCatalogue& mCatalogue;
    const THandlerOptions& mOptions;
    TSession& mSession;
    std::int64_t mNow;
    res::EditRes& mDoc;
    EditResRef& mResult;
    const CResLock& mParams;
};

// {Id, Result} with `fill` writing the result, binarized into `answer`.
template <class F> bool WriteAnswer(int id, res::CRes* answer, F&& fill)
{
    // The document lives only for this call; what the caller keeps is the binarized copy in
    // `answer`. If it can't be set up, `fill` never runs, and neither does the request.
    com::TScratchDocument doc;
    if (!doc.IsOk()) return false;
    EditResRef root = doc->GetRoot();
    EditResRef result = doc->Create(res::eDict);
    if (root.IsEmpty() || result.IsEmpty()) return false;
    (void)root.AddPair(HStr("Id"), id);
    // The result is filled first and joined to the root afterwards, so `fill` works on the result
    // alone and can't disturb the Id.
    fill(*doc, result);
    (void)root.AddPair(HStr("Result"), result);
    return doc->Binarize(*answer);
}

} // namespace

bool CHandler::Handle(const CResLock& request, TSession& session, std::int64_t now, res::CRes* answer)
{
    if (!answer || request.GetType() != res::eDict) return false;
    const CResLock idNode = request.DictFind(HStr("Id"));
    if (idNode.GetType() != res::eInt) return false;
    const int id = idNode.AsInt(-1);
    // A missing or non-text type becomes an empty name, which `Run` answers with UNKNOWN_TYPE;
    // only a request without a usable Id goes unanswered.
    const std::string type = Text(request, "Type");
    const CResLock params = request.DictFind(HStr("Params"));

    // Requests are counted per clock second, not over a sliding one: with a limit of 100, a client
    // may send 100 at the end of one second and 100 more at the start of the next.
    if (session.mSecond != now) {
        session.mSecond = now;
        session.mRequests = 0;
    }
    // Refused requests count as well. With a limit of 100 the 101st is the first refused, and the
    // rest of that second follow.
    const bool flooded = ++session.mRequests > mOptions.mRequestsPerSecond;
    const bool written = WriteAnswer(id, answer, [&](res::EditRes& doc, EditResRef& result) {
        CRequest r(mStore, mCatalogue, mOptions, session, now, doc, result, params);
        if (flooded)
            r.Fail(kErrTooMany, "too many requests on this connection");
        else
            r.Run(type);
    });
    // By now the request has done its work: a score or login stays in effect even if its answer is
    // replaced by the failure below. The second answer carries the same id, so the client can
    // still match it.
    if (written && FitsOnePayload(*answer)) return true;
    // What does not fit one payload is refused as a whole, never cut.
    return WriteAnswer(id, answer, [&](res::EditRes&, EditResRef& result) {
        com::CreateGenericResponse(&result, false, HStr(kErrTooLarge), HStr("the answer does not fit a message"));
    });
}

bool CHandler::CatalogueFits(std::string& error)
{
    TSession session;
    CStore none; // not opened: the catalogue answers read no store
    // These two answers grow with the catalogue and need neither login nor store, so they can be
    // built before any client connects.
    for (const char* type : {"RequestConfigParams", "RequestAchievements"}) {
        res::CUnmanagedRes answer;
        bool ok = WriteAnswer(0, &answer, [&](res::EditRes& doc, EditResRef& result) {
            CRequest r(none, mCatalogue, mOptions, session, 0, doc, result, CResLock());
            // Goes through the same `Run` and `WriteAnswer` as a live request, so what is measured
            // is the answer clients would get.
            r.Run(type);
        });
        ok = ok && FitsOnePayload(answer);
        if (!ok) {
            // Names the first answer that fails; the other isn't tried after that.
            error = std::string("the catalogue's answer to ") + type + " does not fit one message";
            return false;
        }
    }
    return true;
}

} // namespace qor::communityd
