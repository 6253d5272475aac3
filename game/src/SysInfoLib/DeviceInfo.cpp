// The device and the build: platform number and device name, the device
// identifier and its digest, the versions, the build's date and time, the
// service roots.
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "SysInfoLib/HeapText.h"
#include "SysInfoLib/Sha1.h"
#include "SysInfoLib/SysInfoLib.h"
#include "sal/platform/DeviceQueries.h"
#include "version/CodeVersion.h"

using qor::platformlibs::CopyText;

namespace {

// Indexed by platform number.
constexpr const char* kDeviceNames[kSIPlatformCount] = {
    "IPOD_1ST",  "IPOD_2ND",   "IPOD_3RD", "IPOD_4TH", "IPHONE_SIMULATOR", "IPHONE_1ST",
    "IPHONE_3G", "IPHONE_3GS", "IPHONE_4", "IPAD_1ST", "ANDROID",          "PC",
};

// Serves two tables: in kExactNames the text is a whole machine name, in kFamilies a piece to be
// found anywhere in one.
struct TExactName {
    const char* mMachine;
    int mPlatform;
};
constexpr TExactName kExactNames[] = {
    {"iPod1,1", 0},   {"iPod2,1", 1},   {"iPod3,1", 2},   {"iPod4,1", 3},   {"i386", 4},
    {"iPhone1,1", 5}, {"iPhone1,2", 6}, {"iPhone2,1", 7}, {"iPhone3,1", 8}, {"iPad1,1", 9},
};
constexpr TExactName kFamilies[] = {{"iPod", 2}, {"iPhone", 8}, {"iPad", 9}};

// -1 means not asked yet; the numbers found are 0 or more.
int sPlatform = -1;
// Each cache has its own flag, so a value that comes back empty still counts as read and is not
// asked for again.
bool sHaveHardwareID = false;
std::string sHardwareID;
bool sHaveHardwareIDHash = false;
std::string sHardwareIDHash;
bool sHaveAppVersion = false;
std::string sAppVersion;
TSIServiceRoots sRoots;

} // namespace

// Exact names go first because the family rule would hide them: "iPhone1,1" is 5, yet it also
// contains "iPhone", which gives 8. A model missing from the exact table takes its family's
// number, so "iPad2,1" gives 9, and a name that matches neither table, such as "x86_64", gives 0.
int SI_PlatformFromMachineName(const char* machine)
{
    if (!machine) return 0;
    for (const auto& exact : kExactNames)
        if (std::strcmp(machine, exact.mMachine) == 0) return exact.mPlatform;
    for (const auto& family : kFamilies)
        if (std::strstr(machine, family.mMachine)) return family.mPlatform;
    return 0;
}

int SI_GetPlatform()
{
    // A failing uname is kept as 0 like any other answer, so it is not tried again until
    // SI_ResetCaches.
    if (sPlatform < 0) {
        utsname name{};
        sPlatform = uname(&name) == 0 ? SI_PlatformFromMachineName(name.machine) : 0;
    }
    return sPlatform;
}

char* SI_GetHardwareTypeString()
{
    // Before the platform is known the table has no entry to give.
    if (sPlatform < 0 || sPlatform >= kSIPlatformCount) return CopyText("UNKNOWN");
    return CopyText(kDeviceNames[sPlatform]);
}

char* SI_GetHardwareID()
{
    if (!sHaveHardwareID) {
        sHardwareID = qor::sal::GetDeviceId();
        sHaveHardwareID = true;
    }
    return CopyText(sHardwareID);
}

std::string SI_SHA1HashDigest(const std::string& text)
{
    const auto digest = qor::sysinfo::CSha1::Of(text.data(), text.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(40, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Each byte becomes two digits, high half first: 0xA9 gives 'a' at 2 * i and '9' after it.
        // The 20 bytes of the digest thus fill the 40 characters exactly.
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    return hex;
}

char* SI_GetHardwareIDSHA1HashDigest()
{
    if (!sHaveHardwareIDHash) {
        // Read from the device again: this cache does not lean on the other.
        sHardwareIDHash = SI_SHA1HashDigest(qor::sal::GetDeviceId());
        sHaveHardwareIDHash = true;
    }
    return CopyText(sHardwareIDHash);
}

char* SI_GetAppVersion()
{
    if (!sHaveAppVersion) {
        sAppVersion = Brevinar_GetCodeVersionString();
        sHaveAppVersion = true;
    }
    return CopyText(sAppVersion);
}

char* SI_GetBuildDate() { return CopyText(__DATE__); }
char* SI_GetBuildTime() { return CopyText(__TIME__); }
int SI_GetAppType() { return 0; }

// The service roots are settings, not caches, and keep their values. After this
// SI_GetHardwareTypeString answers "UNKNOWN" until SI_GetPlatform runs again.
void SI_ResetCaches()
{
    sPlatform = -1;
    sHaveHardwareID = sHaveHardwareIDHash = sHaveAppVersion = false;
    sHardwareID.clear();
    sHardwareIDHash.clear();
    sAppVersion.clear();
}

void SI_Configure(const TSIServiceRoots& roots) { sRoots = roots; }
char* SI_GetPNSHostRoot(int test) { return CopyText(test == 1 ? sRoots.mPNSTest : sRoots.mPNSProduction); }
char* SI_GetAsynchHostRoot(int test) { return CopyText(test == 1 ? sRoots.mAsynchTest : sRoots.mAsynchProduction); }
char* SI_GetLeaderboardHostRoot(int test)
{
    return CopyText(test == 1 ? sRoots.mLeaderboardTest : sRoots.mLeaderboardProduction);
}
