#pragma once
// The system layer's questions to the device: which kind of device and screen
// this is, the render factor, the user's language, whether the user's own
// music plays, and the device's identity. Engine and game code ask here and
// never the platform itself.
//
// On this platform the screen answers come from the screen description the
// window layer keeps (sal/display/ScreenInfo.h), the language from the
// environment, and the device identifier is a random id kept in the save
// folder (never a hardware id). Main thread only; the texts returned live in
// static buffers and stay valid until the next call of the same function.

namespace qor::sal::app::iPhone {

// True on a tablet (asked once, then kept).
bool IsIPadDevice();
// True on a double-density screen: the render factor is 2.
bool IsRetinaDisplay();
// True when the system's landscape frame is turned to the left.
bool IsLandscapeLeft();
// True: this platform offers everything the newer devices offer.
bool IsIOS4Device();
// Drawable pixels per view point (1.0 at start).
float GetiOSRenderFactor();
// Sets the render factor; the platform view does so when it is made, before
// the display and the engine start. Values below 1 are taken as 1.
void SetiOSRenderFactor(float factor);
// The user's preferred language as a lower-case language code of two or
// three letters ("en", "fr"), from the first of LC_ALL, LC_MESSAGES and LANG
// that is set; "en" when none is, or it names no language ("C", "POSIX").
// Static storage.
const char* GetDefaultDisplayLanguage();
// False: the desktop has no music player the game should yield to.
bool IsIPodPlayingMusic();
// Forgets the kept tablet answer. For tests.
void ResetDeviceKind();

} // namespace qor::sal::app::iPhone

namespace qor::sal {

// The device identifier: 32 lower-case hexadecimal digits, made at random the
// first time and kept in the file "device.id" of the save folder, so it is
// stable across runs. A file that is missing, unreadable or holds anything
// else is replaced by a new id (written beside it and renamed over it). When
// the save folder cannot be written the id stays stable for this run only.
// The text lives in a 1024-byte buffer rewritten by every call.
const char* GetDeviceId();
// Forgets the id kept for this run (the file stays). For tests.
void ResetDeviceId();
// The installation secret: 32 lower-case hexadecimal digits, made at random
// the first time and kept in the file "install.secret" of the save folder,
// readable and writable by its owner only (0600). A file that is missing,
// damaged, not a regular file, open to others or owned by someone else is
// replaced by a new secret. It is the password of the own back end's login,
// whose name is the device id; never log it. Static storage, stable for the
// run (the empty string only when the system has no random source).
const char* GetInstallSecret();
// Forgets the secret kept for this run (the file stays). For tests.
void ResetInstallSecret();
// False: no silent switch.
bool InSilentProfile();
// True only on the oldest handheld models (machine names "iPod1,1",
// "iPod2,1", "iPhone1,1", "iPhone1,2" of uname); false here.
bool IsIPhone3GOrLower();
// False only on the model "iPod1,1".
bool GetBlueToohSupport();

} // namespace qor::sal
