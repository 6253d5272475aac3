#pragma once
// The social library's social-network half: login by a redirect address
// that carries the access token, the player's details and friends, the
// friends' pictures (downloaded once, then read from the cache folder),
// feed posts, photo uploads and the publish dialog, each a request to an
// address of the settings (TSLSettings): nothing is sent while they are
// empty. The access token lives only in the owner-only user defaults file;
// no name, id, address or token is ever logged.
//
// An index is a friend's position, from 0 to the count - 1; an index out of
// range answers 0, false or an empty text and changes nothing.
#include <cstddef>

bool SL_IsLoggedIntoFacebook();
// Starts a login: the next redirect address handed to
// SL_HandleFacebookOpenURL completes it.
void SL_LoginToFacebook();
void SL_LogoutOfFacebook();
// A redirect address after the login screen: "...#access_token=T&expires_in=S"
// (or with '?'). True when it completed a login that was started.
bool SL_HandleFacebookOpenURL(const char* url);

void SL_RequestFacebookDetails();
bool SL_RequestingFacebookDetails();
bool SL_HaveFacebookDetails();
// Empty texts without details or without the field.
char* SL_GetFacebookName();
char* SL_GetFacebookID();
char* SL_GetFacebookEmail();

void SL_RequestFacebookFriends();
bool SL_RequestingFacebookFriends();
bool SL_HaveFacebookFriends();
int SL_GetFacebookFriendCount();
char* SL_GetFacebookFriendName(int index);
char* SL_GetFacebookFriendID(int index);

void SL_RequestFacebookFriendProfilePic(int index);
bool SL_RequestingFacebookFriendProfilePic(int index);
bool SL_HaveFacebookFriendProfilePic(int index);
int SL_GetFacebookFriendProfilePicPNGByteSize(int index);
int SL_GetFacebookFriendProfilePicPNGWidth(int index);
int SL_GetFacebookFriendProfilePicPNGHeight(int index);
// Copies the picture's bytes into `buffer` of `capacity` bytes; false, nothing
// copied, without a picture or when it does not fit.
bool SL_GetFacebookFriendProfilePicPNG(int index, unsigned char* buffer, std::size_t capacity);
void SL_ClearFacebookFriendProfilePic(int index);

// Texts may be null (not sent); a user id that is not [0-9A-Za-z_]+ sends
// nothing.
void SL_PostToUsersFacebook(const char* user, const char* message, const char* name, const char* link,
                            const char* picture);
void SL_PublishImageToFacebook(const char* path);
bool SL_IsPublishingImageToFacebook();
bool SL_DidPublishToFacebook();
// Null when no photo link is held.
char* SL_GetLastPublishedImageFacebookLink();
// True when the dialog's request was sent.
bool SL_PostToFacebook(const char* title, const char* link, const char* caption, const char* description,
                       const char* image, const char* imageLink);

// The library's start-up and shutdown of this half (SL_Init, SL_Shutdown).
void SLNetworkInit();
void SLNetworkShutdown();
