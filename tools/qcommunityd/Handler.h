#pragma once
// The request handlers of the community server: one request document
// {Id, Type, Params} in, one answer document {Id, Result} out, the result
// being the response dictionary of the request's type (com/ComParams.h).
//
// Types (compared without letter case): "login", "logout", "CreateAccount",
// "ChangeAccountInfo", "RequestConfigParams", "RequestLeaderboard",
// "ReportScore", "RequestAchievements", "RequestAchievementProgress",
// "ReportAchivementProgress". A failure is a generic response with
// "Response" 0 and an upper-case code in "MsgError" (codes below); an unknown
// login and a wrong password both answer "WRONG_LOGIN_PSWD", on which the
// client offers to create an account. The player always comes from the
// connection's session: a "PlayerId" in the parameters is never read.

#include <cstdint>
#include <string>

#include "Catalogue.h"
#include "Store.h"
#include "res/CRes.h"
#include "res/CResLock.h"

namespace qor::communityd {

// Error codes of the answers.
inline constexpr const char* kErrWrongLogin = "WRONG_LOGIN_PSWD";
inline constexpr const char* kErrLoginInUse = "LOGIN_IN_USE";
inline constexpr const char* kErrNeedLogin = "NEED_LOGIN";
inline constexpr const char* kErrBadParams = "BAD_PARAMS";
inline constexpr const char* kErrUnknownType = "UNKNOWN_TYPE";
inline constexpr const char* kErrUnknownCategory = "UNKNOWN_CATEGORY";
inline constexpr const char* kErrUnknownAchievement = "UNKNOWN_ACHIEVEMENT";
inline constexpr const char* kErrStore = "STORE_ERROR";
inline constexpr const char* kErrTooMany = "TOO_MANY_REQUESTS";
inline constexpr const char* kErrTooLarge = "ANSWER_TOO_LARGE";

// What one connection holds between its requests.
struct TSession {
    std::int64_t mPlayer = 0; // 0: nobody logged in
    std::string mLogin;
    std::string mNick;
    std::int64_t mSecond = 0; // the second the count below belongs to
    int mRequests = 0;
};

struct THandlerOptions {
    int mIterations = 100000;     // PBKDF2 rounds for new and changed passwords
    int mRequestsPerSecond = 100; // per connection; more are refused
};

class CHandler {
public:
    static constexpr std::size_t kMaxLogin = 64;
    static constexpr std::size_t kMaxNick = 64;
    static constexpr std::size_t kMaxPassword = 256;
    static constexpr int kMaxPageRows = 100;

    CHandler(CStore& store, const CCatalogue& catalogue, const THandlerOptions& options)
        : mStore(store), mCatalogue(catalogue), mOptions(options)
    {}

    // Answers `request` for `session` at `now` (Unix seconds) into `answer`.
    // False, with nothing written, when the request is not a dictionary with
    // an integer "Id" (an answer could reach no one).
    [[nodiscard]] bool Handle(const res::CResLock& request, TSession& session, std::int64_t now, res::CRes* answer);

    // Whether the catalogue's answers fit a protocol payload; the program
    // refuses to start with a catalogue whose answers would not.
    [[nodiscard]] bool CatalogueFits(std::string& error);

private:
    CStore& mStore;
    const CCatalogue& mCatalogue;
    THandlerOptions mOptions;
};

} // namespace qor::communityd
