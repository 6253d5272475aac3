// The social network: login, details, friends and their pictures, posts,
// uploads and the publish dialog, over the engine's HTTP client.
#include "SocialLib/SocialNetwork.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "SocialLib/FacebookAnswers.h"
#include "SocialLib/SocialLibState.h"
#include "SocialLib/UrlDownloader.h"
#include "SocialLib/UserDefaults.h"
#include "SysInfoLib/Files.h"
#include "SysInfoLib/HeapText.h"
#include "vyn/time/clock.h"

using namespace qor::social;
using namespace qor::platformlibs;
namespace http = qor::sal::http;

namespace {

// Bits of TNetwork::mFlags, a pair for each kind of request: one while it travels, one once its
// result is held. A value of 12 means details and friends are both held and neither is being
// fetched.
enum : std::uint16_t {
    kDetailsInFlight = 1,
    kFriendsInFlight = 2,
    kHaveDetails = 4,
    kHaveFriends = 8,
    kUploading = 16,
    kUploaded = 32,
};
// Bits of TFriend::mPicFlags. They reuse the values 1 and 2 of the enum above, so the two sets
// must not be mixed.
enum : std::uint16_t { kPicInFlight = 1, kHavePic = 2 };

struct TFriend {
    std::string mName, mId;
    std::uint16_t mPicFlags = 0;
    // The image file's bytes as received, not decoded pixels; ImageSize supplies the width and
    // height.
    std::string mPicture;
    int mWidth = 0, mHeight = 0;
};

struct TNetwork {
    bool mLoggedIn = false;
    bool mLoginPending = false;
    std::uint16_t mFlags = 0;
    std::unique_ptr<TFBPerson> mUser;
    std::vector<TFriend> mFriends;
    std::optional<std::string> mPublishedLink;
    std::string mToken;
    // An absolute time on the clock of GetUnivelsalTime; 0 stands for a session without an end.
    long long mExpiration = 0;
    // The kind each request in flight was sent as: its answer is read as that.
    std::map<http::TRequestId, EFBAnswer> mSent;
};

TNetwork sNet;
const char* const kPermissions[] = {"read_stream", "offline_access", "publish_stream", "photo_upload", "email"};

std::string DefaultsPath() { return SavePath("userdefaults"); }
// Named by the friend's id and not by the list index, so a cached picture still fits after the
// list is fetched again. Id "42" gives "Caches/FBImgCache/fb42.png".
std::string PictureFile(const std::string& id) { return SavePath("Caches/FBImgCache/fb" + id + ".png"); }

bool SessionValid()
{
    // The end itself is already too late: an expiration of 1000 is valid at 999 and not at 1000.
    return !sNet.mToken.empty() && (sNet.mExpiration == 0 || sNet.mExpiration > qor::vyn::time::GetUnivelsalTime());
}

void StoreSession(bool keep)
{
    // The file is loaded first so that its other entries survive the save; only the two session
    // keys are changed.
    CUserDefaults defaults;
    (void)defaults.Load(DefaultsPath());
    if (keep) {
        (void)defaults.Set("AccessToken", sNet.mToken);
        (void)defaults.Set("ExpirationDate", std::to_string(sNet.mExpiration));
    } else {
        defaults.Remove("AccessToken");
        defaults.Remove("ExpirationDate");
    }
    if (!defaults.Save(DefaultsPath())) std::fprintf(stderr, "SL FB: the session could not be stored\n");
}

// Clears both bits of the kind, so a failed request reads as neither running nor done and can be
// sent again. The other kinds keep their state.
void ClearFlagsOf(EFBAnswer kind)
{
    switch (kind) {
    case EFBAnswer::eFriends: sNet.mFlags &= ~(kFriendsInFlight | kHaveFriends); break;
    case EFBAnswer::eDetails: sNet.mFlags &= ~(kDetailsInFlight | kHaveDetails); break;
    case EFBAnswer::ePhoto: sNet.mFlags &= ~(kUploading | kUploaded); break;
    case EFBAnswer::eUnknown: break;
    }
}

void OnAnswer(http::TRequestId id, const http::TResponse& response)
{
    const auto sent = sNet.mSent.find(id);
    // An id that was not recorded, or was already answered, is ignored.
    if (sent == sNet.mSent.end()) return;
    const EFBAnswer kind = sent->second;
    // Taken out before the answer is read, so each id is handled once and SLNetworkShutdown
    // cancels only what is still travelling.
    sNet.mSent.erase(sent);
    TFBParsed parsed;
    // Three things must hold: the transfer worked, the status is 200 to 299, and the body reads as
    // the kind that was asked for. A 404 with a well-formed body is still a failure.
    if (response.mResult != http::EResult::eOk || response.mStatus < 200 || response.mStatus > 299 ||
        !ParseFacebookAnswer(kind, response.mBody, parsed)) {
        std::fprintf(stderr, "SL FB: did fail with error %s (status %ld)\n", http::GetResultName(response.mResult),
                     response.mStatus);
        ClearFlagsOf(kind);
        return;
    }
    std::fprintf(stderr, "SL FB: did load\n");
    switch (kind) {
    case EFBAnswer::eFriends:
        sNet.mFlags &= ~kFriendsInFlight;
        // Logging out does not cancel the request, so an answer that comes while signed out is
        // dropped here. The in-flight bit is cleared first, or no later request could start.
        if (!sNet.mLoggedIn) return;
        sNet.mFriends.clear();
        for (auto& person : parsed.mFriends) {
            TFriend f;
            // A missing name or id becomes empty text, and the entry keeps its place in the list.
            f.mName = person.mName.value_or("");
            f.mId = person.mId.value_or("");
            sNet.mFriends.push_back(std::move(f));
        }
        std::fprintf(stderr, "SL FB: %zu friends\n", sNet.mFriends.size());
        sNet.mFlags |= kHaveFriends;
        break;
    case EFBAnswer::eDetails:
        sNet.mFlags &= ~kDetailsInFlight;
        if (!sNet.mLoggedIn) return;
        std::fprintf(stderr, "SL FB: Users Details\n");
        sNet.mUser = std::make_unique<TFBPerson>(parsed.mDetails);
        sNet.mFlags |= kHaveDetails;
        break;
    case EFBAnswer::ePhoto:
        sNet.mPublishedLink = parsed.mPhotoLink;
        sNet.mFlags &= ~kUploading;
        sNet.mFlags |= kUploaded;
        std::fprintf(stderr, "SL FB: Photo publish result\n");
        break;
    case EFBAnswer::eUnknown: std::fprintf(stderr, "SL Unknown FB Response\n"); break;
    }
}

// Sends a request of `kind` (the URL text names it) with the token as a
// header, never in the address. False, nothing sent, without the address's
// setting.
bool Send(EFBAnswer kind, const std::string& root, const std::string& path, http::EMethod method, std::string body = {},
          std::string contentType = {})
{
    http::IHttpClient* client = SLClient();
    // Callers set their in-flight bit only after true, so a feature without an address never looks
    // busy.
    if (!client || root.empty()) return false;
    http::TRequest request;
    request.mMethod = method;
    request.mUrl = root + path;
    request.mMaxAnswerBytes = kMaxAnswerBytes;
    request.mTimeoutMs = kDownloadTimeoutMs;
    if (!sNet.mToken.empty()) request.mHeaders.emplace_back("Authorization", "Bearer " + sNet.mToken);
    if (!contentType.empty()) request.mHeaders.emplace_back("Content-Type", contentType);
    request.mBody = std::move(body);
    const http::TRequestId id = client->Send(std::move(request), &OnAnswer);
    // OnAnswer finds the kind by this id, so the id must be recorded before the answer is
    // delivered.
    sNet.mSent[id] = kind;
    return true;
}

// The pointer leads into the friend vector and is good only until the list is cleared or refilled.
// Do not keep it across calls.
TFriend* FriendAt(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= sNet.mFriends.size()) return nullptr;
    return &sNet.mFriends[static_cast<std::size_t>(index)];
}

// Absent text becomes an empty copy, so the caller has a string to free either way.
char* CopyOf(const std::optional<std::string>& text) { return CopyText(text ? *text : std::string()); }

// Index and id must both match. If the picture was asked for index 3 with id "42" and a refreshed
// list now has "77" there, the data is dropped and not given to the wrong friend.
void GotFriendPicture(std::size_t index, const std::string& id, const std::string& data, std::int32_t size)
{
    // The friend list may have changed while the picture travelled.
    if (index >= sNet.mFriends.size() || sNet.mFriends[index].mId != id) return;
    TFriend& f = sNet.mFriends[index];
    // Cleared before the failure test, so that a failed picture can be requested again.
    f.mPicFlags &= ~kPicInFlight;
    if (size == -1) {
        std::fprintf(stderr, "Failed receiving Profile Pic for Friend Index %zu\n", index);
        return;
    }
    ImageSize(data, f.mWidth, f.mHeight);
    // Kept in memory whether or not the cache file can be written; a failed write only means the
    // picture is not found there later.
    f.mPicture = data;
    if (MakeFolders(SavePath("Caches/FBImgCache")) && WriteFileAtomically(PictureFile(id), data))
        std::fprintf(stderr, "Stored Profile Pic of %d bytes for Friend Index %zu to cache\n", size, index);
    std::fprintf(stderr, "Received Profile Pic of %d bytes (%dx%d) for Friend Index %zu\n", size, f.mWidth, f.mHeight,
                 index);
    f.mPicFlags |= kHavePic;
}

} // namespace

void SLNetworkInit()
{
    sNet = TNetwork{};
    CUserDefaults defaults;
    if (defaults.Load(DefaultsPath())) {
        if (const std::string* token = defaults.Find("AccessToken")) sNet.mToken = *token;
        if (const std::string* expiry = defaults.Find("ExpirationDate")) sNet.mExpiration = std::atoll(expiry->c_str());
    }
    // A stored session that is still in date signs the player in without any request.
    if (SessionValid()) {
        std::printf("SL FB: Did login to facebook\n");
        sNet.mLoggedIn = true;
    }
}

void SLNetworkShutdown()
{
    // Cancelled while the ids are still known; the reset below forgets them. SL_Shutdown calls
    // this before it lets go of the client.
    if (http::IHttpClient* client = SLClient())
        for (const auto& [id, kind] : sNet.mSent) client->Cancel(id);
    sNet = TNetwork{};
}

bool SL_IsLoggedIntoFacebook() { return sNet.mLoggedIn; }

// Sends no request itself: it marks a login as pending, and SL_HandleFacebookOpenURL completes or
// ends it when the redirect address arrives.
void SL_LoginToFacebook()
{
    if (!SL_IsInitialised()) return;
    std::printf("SL FB: Attempting to login to facebook (");
    for (const char* permission : kPermissions) std::printf(" %s", permission);
    std::printf(" )\n");
    sNet.mLoginPending = true;
}

bool SL_HandleFacebookOpenURL(const char* url)
{
    if (!SL_IsInitialised() || !url) return false;
    std::string token;
    long long expiresIn = 0;
    // Only a login this run started takes a token: an address opened from
    // elsewhere cannot sign the player in to someone else's account.
    if (!sNet.mLoginPending || !ReadLoginRedirect(url, token, expiresIn)) {
        // A redirect without a usable token ends the pending login and leaves the player signed
        // out. With no login pending, the address changes nothing.
        if (sNet.mLoginPending) {
            std::printf("SL FB: Did not login to facebook\n");
            sNet.mLoginPending = false;
            sNet.mLoggedIn = false;
        }
        return false;
    }
    sNet.mLoginPending = false;
    sNet.mToken = std::move(token);
    // Turns a duration into an absolute time: 3600 received at 1000 is stored as 4600. A duration
    // of 0 stays 0, which SessionValid reads as no end.
    sNet.mExpiration = expiresIn ? qor::vyn::time::GetUnivelsalTime() + expiresIn : 0;
    sNet.mLoggedIn = true;
    std::printf("SL FB: Did login to facebook\n");
    StoreSession(true);
    return true;
}

// Drops the details, friends and token but leaves the in-flight bits, which OnAnswer clears when
// those requests end.
void SL_LogoutOfFacebook()
{
    std::printf("SL FB: Attempting to logout of facebook\n");
    sNet.mUser.reset();
    sNet.mFlags &= ~kHaveDetails;
    sNet.mFriends.clear();
    sNet.mFlags &= ~kHaveFriends;
    // The client's logout ends at once: there is no server session to end.
    std::printf("SL FB: Did log out of facebook\n");
    sNet.mLoggedIn = false;
    sNet.mToken.clear();
    sNet.mExpiration = 0;
    // Removes the stored keys as well, or the next SLNetworkInit would sign the player in again.
    if (SL_IsInitialised()) StoreSession(false);
}

void SL_RequestFacebookDetails()
{
    // One request at a time: a second call while the first travels does nothing and keeps its
    // progress.
    if (sNet.mFlags & kDetailsInFlight) return;
    // The old details go before the new request is sent, so if Send refuses, there are none at
    // all.
    sNet.mUser.reset();
    sNet.mFlags &= ~kHaveDetails;
    if (!Send(EFBAnswer::eDetails, SLState().mSettings.mGraphRoot, "me", http::EMethod::eGet)) return;
    sNet.mFlags |= kDetailsInFlight;
    std::fprintf(stderr, "SL FB Requesting User Details\n");
}
bool SL_RequestingFacebookDetails() { return sNet.mFlags & kDetailsInFlight; }
bool SL_HaveFacebookDetails() { return sNet.mFlags & kHaveDetails; }
char* SL_GetFacebookName() { return CopyOf(sNet.mUser ? sNet.mUser->mName : std::nullopt); }
char* SL_GetFacebookID() { return CopyOf(sNet.mUser ? sNet.mUser->mId : std::nullopt); }
char* SL_GetFacebookEmail() { return CopyOf(sNet.mUser ? sNet.mUser->mEmail : std::nullopt); }

void SL_RequestFacebookFriends()
{
    if (sNet.mFlags & kFriendsInFlight) return;
    // The count falls to 0 at once and the pictures in memory go with the list. Indexes held by a
    // caller mean nothing until the new list is in.
    sNet.mFriends.clear();
    sNet.mFlags &= ~kHaveFriends;
    if (!Send(EFBAnswer::eFriends, SLState().mSettings.mGraphRoot, "me/friends", http::EMethod::eGet)) return;
    sNet.mFlags |= kFriendsInFlight;
    std::fprintf(stderr, "SL FB Requesting Friends\n");
}
bool SL_RequestingFacebookFriends() { return sNet.mFlags & kFriendsInFlight; }
bool SL_HaveFacebookFriends() { return sNet.mFlags & kHaveFriends; }
int SL_GetFacebookFriendCount() { return static_cast<int>(sNet.mFriends.size()); }
char* SL_GetFacebookFriendName(int index)
{
    // An index outside the list gives an empty copy, not null.
    const TFriend* f = FriendAt(index);
    return CopyText(f ? f->mName : std::string());
}
char* SL_GetFacebookFriendID(int index)
{
    const TFriend* f = FriendAt(index);
    return CopyText(f ? f->mId : std::string());
}

void SL_RequestFacebookFriendProfilePic(int index)
{
    TFriend* f = FriendAt(index);
    if (!f || (f->mPicFlags & kPicInFlight)) return;
    std::string cached;
    // The cache file is tried first; when it can be read the picture is ready on return and no
    // request is made.
    if (ReadWholeFile(PictureFile(f->mId), kMaxDownloadBytes, cached)) {
        ImageSize(cached, f->mWidth, f->mHeight);
        f->mPicture = std::move(cached);
        std::fprintf(stderr, "Retrieved Profile Pic of %zu bytes (%dx%d) for Friend Index %d from cache\n",
                     f->mPicture.size(), f->mWidth, f->mHeight, index);
        f->mPicFlags = static_cast<std::uint16_t>((f->mPicFlags & ~kPicInFlight) | kHavePic);
        return;
    }
    const std::string& root = SLState().mSettings.mGraphRoot;
    if (root.empty() || !SLClient()) return;
    // Set before the download starts, because GotFriendPicture clears it and may do so before
    // StartDownload returns.
    f->mPicFlags |= kPicInFlight;
    // The callback takes the index and a copy of the id, not the pointer f, which would dangle
    // once the friend list is refilled.
    const std::size_t at = static_cast<std::size_t>(index);
    (void)StartDownload(
        *SLClient(), root + f->mId + "/picture?type=large",
        [at, id = f->mId](const std::string& data, std::int32_t size) { GotFriendPicture(at, id, data, size); });
}
bool SL_RequestingFacebookFriendProfilePic(int index)
{
    const TFriend* f = FriendAt(index);
    return f && (f->mPicFlags & kPicInFlight);
}
bool SL_HaveFacebookFriendProfilePic(int index)
{
    const TFriend* f = FriendAt(index);
    return f && (f->mPicFlags & kHavePic);
}
int SL_GetFacebookFriendProfilePicPNGByteSize(int index)
{
    const TFriend* f = FriendAt(index);
    // Gives the capacity that SL_GetFacebookFriendProfilePicPNG needs; 0 until a picture is held.
    return f && (f->mPicFlags & kHavePic) ? static_cast<int>(f->mPicture.size()) : 0;
}
int SL_GetFacebookFriendProfilePicPNGWidth(int index)
{
    const TFriend* f = FriendAt(index);
    return f && (f->mPicFlags & kHavePic) ? f->mWidth : 0;
}
int SL_GetFacebookFriendProfilePicPNGHeight(int index)
{
    const TFriend* f = FriendAt(index);
    return f && (f->mPicFlags & kHavePic) ? f->mHeight : 0;
}
bool SL_GetFacebookFriendProfilePicPNG(int index, unsigned char* buffer, std::size_t capacity)
{
    const TFriend* f = FriendAt(index);
    // All or nothing: a buffer smaller than the picture gets no bytes. With 500 bytes held, a
    // capacity of 499 fails and 500 succeeds.
    if (!f || !(f->mPicFlags & kHavePic) || !buffer || capacity < f->mPicture.size()) return false;
    if (!f->mPicture.empty()) std::memcpy(buffer, f->mPicture.data(), f->mPicture.size());
    return true;
}
// Frees the copy in memory only. The cache file stays, so a later request can be answered from it,
// and a download under way keeps its bit.
void SL_ClearFacebookFriendProfilePic(int index)
{
    TFriend* f = FriendAt(index);
    if (!f) return;
    f->mPicture.clear();
    f->mWidth = f->mHeight = 0;
    f->mPicFlags &= ~kHavePic;
}

void SL_PostToUsersFacebook(const char* user, const char* message, const char* name, const char* link,
                            const char* picture)
{
    std::printf("SL FB: Attempting to post to a user's facebook\n");
    // The id becomes part of the request path, so it is checked before use. User "42" posts to
    // "42/feed" under the graph root.
    if (!user || !IsValidFacebookId(user)) return;
    std::vector<std::pair<std::string, std::string>> fields;
    // A null argument leaves its field out of the form; an empty string still sends the field,
    // with no value.
    if (message) fields.emplace_back("message", message);
    if (name) fields.emplace_back("name", name);
    if (link) fields.emplace_back("link", link);
    if (picture) fields.emplace_back("picture", picture);
    (void)Send(IdentifyFacebookResponse(std::string("/") + user + "/feed"), SLState().mSettings.mGraphRoot,
               std::string(user) + "/feed", http::EMethod::ePost, FormEncode(fields),
               "application/x-www-form-urlencoded");
}

void SL_PublishImageToFacebook(const char* path)
{
    std::printf("SL FB: Attempting to publish an image to the photo album\n");
    std::string picture;
    if (!path || !ReadWholeFile(path, kMaxDownloadBytes * 8, picture)) return;
    // Must match the Content-Type header given to Send, and must not occur inside the picture's
    // bytes, since it marks where the part ends.
    static constexpr const char* kBoundary = "qorvane-photo-5f1c9a7e3d2b";
    std::string body = std::string("--") + kBoundary +
                       "\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"picture.jpg\"\r\n"
                       "Content-Type: application/octet-stream\r\n\r\n";
    body += picture;
    // The two dashes after the boundary close the whole body, not just this part.
    body += std::string("\r\n--") + kBoundary + "--\r\n";
    // The last upload's result is forgotten before sending, so a caller that polls cannot take it
    // for this one's.
    sNet.mPublishedLink.reset();
    sNet.mFlags &= ~kUploaded;
    if (!Send(EFBAnswer::ePhoto, SLState().mSettings.mMethodRoot, "photos.upload", http::EMethod::ePost,
              std::move(body), std::string("multipart/form-data; boundary=") + kBoundary))
        return;
    sNet.mFlags |= kUploading;
}
bool SL_IsPublishingImageToFacebook() { return sNet.mFlags & kUploading; }
bool SL_DidPublishToFacebook() { return sNet.mFlags & kUploaded; }
// Returns null while no link is known, unlike the name and id getters, which return an empty copy.
char* SL_GetLastPublishedImageFacebookLink() { return sNet.mPublishedLink ? CopyText(*sNet.mPublishedLink) : nullptr; }

// True means the request was sent, not that the post was accepted. It goes out as eUnknown, which
// has no flags, so its outcome is only logged.
bool SL_PostToFacebook(const char* title, const char* link, const char* caption, const char* description,
                       const char* image, const char* imageLink)
{
    std::printf("SL FB: Attempting to post to facebook:\n");
    const std::string attachment = MakeAttachmentJson(title, link, caption, description, image, imageLink);
    const TSLSettings& settings = SLState().mSettings;
    // The dialog is a POST of its three parameters to the dialog address.
    return Send(
        EFBAnswer::eUnknown, settings.mDialogRoot, "stream.publish", http::EMethod::ePost,
        FormEncode(
            {{"api_key", settings.mAppId}, {"user_message_prompt", "Share on Facebook"}, {"attachment", attachment}}),
        "application/x-www-form-urlencoded");
}
