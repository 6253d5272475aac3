#pragma once
// The device information library: the platform number and device name from
// the machine name, the device identifier and its SHA-1 digest, the
// application version, the build's date and time, the service roots, web
// reachability, and one screenshot file.
//
// A flat interface over process-wide state, main thread only. Every text it
// returns is a new heap copy (std::malloc) that the caller frees with
// std::free; none is ever null.
//
// Nothing here connects anywhere: the service roots are settings, empty
// until SI_Configure names them, and reachability reads the engine's
// reachability watch, whose host is a setting of its own.
#include <string>

// Platform numbers.
inline constexpr int kSIPlatformTablet = 9;
inline constexpr int kSIPlatformCount = 12;

// The platform number (0 to 9 here) from uname's machine name, found once
// and kept.
int SI_GetPlatform();
// The number the rules give `machine` (null: 0).
int SI_PlatformFromMachineName(const char* machine);
// A copy of the device name of the kept platform number. Before
// SI_GetPlatform has run there is none and the copy is "UNKNOWN".
char* SI_GetHardwareTypeString();
// A copy of the device identifier (read once and kept).
char* SI_GetHardwareID();
// A copy of the SHA-1 digest of the device identifier, 40 lower-case
// hexadecimal digits (computed once and kept; independent of the cache of
// SI_GetHardwareID).
char* SI_GetHardwareIDSHA1HashDigest();
// The SHA-1 digest of `text`'s UTF-8 bytes as 40 lower-case hexadecimal
// digits.
std::string SI_SHA1HashDigest(const std::string& text);
// A copy of the application version (any length).
char* SI_GetAppVersion();
// Copies of the build's date ("Jul 18 2011") and time ("13:00:43").
char* SI_GetBuildDate();
char* SI_GetBuildTime();
// 0.
int SI_GetAppType();
// Empties the platform, identifier, digest and version caches. For tests.
void SI_ResetCaches();

// Whether the web is reachable, found out at most every 20 seconds of the
// engine's monotonic clock (the first call always checks).
bool SI_IsConnectedToWeb();
inline constexpr double kSIReachabilityPeriodSeconds = 20.0;
// What a check asks (null: the reachability watch's status of its host,
// reachable by Wi-Fi or WWAN; no host named reads as not reachable). For
// tests.
using TSIReachabilityProbe = bool (*)(void* context);
void SI_SetReachabilityProbe(TSIReachabilityProbe probe, void* context);
// Forgets the last check, so the next call checks. For tests.
void SI_ResetReachability();

// The service roots, each an address ending in "/" or empty (the feature is
// off). Kept until changed.
struct TSIServiceRoots {
    std::string mPNSTest, mPNSProduction;
    std::string mAsynchTest, mAsynchProduction;
    std::string mLeaderboardTest, mLeaderboardProduction;
};
void SI_Configure(const TSIServiceRoots& roots);
// Copies of the test root for `test` == 1, of the production root for any
// other value.
char* SI_GetPNSHostRoot(int test);
char* SI_GetAsynchHostRoot(int test);
char* SI_GetLeaderboardHostRoot(int test);

// Screenshots.
void SI_RequestScreenshot();
void SI_ClearScreenshotRequest();
bool SI_ScreenshotRequested();
// The folder of the screenshot file (null or empty: the save folder's
// "Documents"); the file name is built again on next use.
void SI_SetScreenshotPath(const char* folder);
void SI_SetupScreenshotFilename();
// A copy of "<folder>/LastScreenGrab.jpg".
char* SI_GetLastScreenshotFilename();
bool SI_HaveLastScreenshot();
// While a screenshot is requested: reads the current frame back once
// (the bound render buffer's size, else the viewport's) and writes it top
// down as a JPEG of quality 70, replacing the file atomically. False when
// nothing was written (no request, no frame, or the write failed).
bool SI_GetScreenshot();
// The frame loop's call, once a drawn frame before it is shown: a request
// is answered by the one frame drawn after it (SI_GetScreenshot), though the
// request flag stays set until cleared. False when nothing was written.
bool SI_TakeRequestedScreenshot();
// Copies the file into the user's pictures folder ($XDG_PICTURES_DIR, else
// $HOME/Pictures) under a name not taken yet. False when nothing was copied.
bool SI_PutLastScreenshotInAlbum();
void SI_RemoveLastScreenshot();
