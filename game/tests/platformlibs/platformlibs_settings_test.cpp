// The platform libraries' settings: every address off until the
// configuration names it.
#include <gtest/gtest.h>

#include <string>

#include "SocialLib/PlatformLibsModule.h"
#include "res/CUnmanagedRes.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

// Builds a configuration from literal text and checks the settings the library takes from it. The
// text is parsed from memory into a resource document, and a lock on that document goes to the
// settings reader. One read has no block for the platform libraries and the other fills a few of
// its keys.
qor::TPlatformLibsSettings Read(const std::string& text)
{
    (void)qor::vyn::CHStrMgr::mHolder.Init();
    qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
    qor::res::CUnmanagedRes doc;
    // A parse failure is recorded but does not stop the helper, so the settings are then read from
    // whatever the document holds.
    EXPECT_TRUE(qor::res::CTextParser::Load(&in, doc));
    return qor::ReadPlatformLibsSettings(qor::res::CResLock(&doc));
}

TEST(PlatformLibsSettings, AddressesAreEmptyUntilTheConfigurationNamesThem)
{
    const auto none = Read("{ .Other 1 }");
    for (const std::string* address :
         {&none.mSocial.mCrossSellList, &none.mSocial.mNewsTriggers, &none.mSocial.mCrossSellPage,
          &none.mSocial.mNewsPage, &none.mSocial.mRatingPhone, &none.mSocial.mRatingTablet, &none.mSocial.mGraphRoot,
          &none.mSocial.mMethodRoot, &none.mSocial.mDialogRoot, &none.mSocial.mAppId, &none.mContactsFile,
          &none.mRoots.mPNSProduction, &none.mRoots.mLeaderboardTest})
        EXPECT_TRUE(address->empty());
    // The display name is the exception: it has a value even when the block is absent.
    EXPECT_EQ(none.mSocial.mDisplayName, "Brevinar Hockey");

    const auto set = Read("{ .PlatformLibs { .CrossSellList \"http://x/l.xml\" .AppId \"123\" .ContactsFile "
                          "\"/home/a.vcf\" .PNSTestRoot \"http://p/push/\" .NewsPage \"\" } }");
    EXPECT_EQ(set.mSocial.mCrossSellList, "http://x/l.xml");
    EXPECT_EQ(set.mSocial.mAppId, "123");
    EXPECT_EQ(set.mContactsFile, "/home/a.vcf");
    // Key and field names differ here: .PNSTestRoot fills mRoots.mPNSTest.
    EXPECT_EQ(set.mRoots.mPNSTest, "http://p/push/");
    EXPECT_TRUE(set.mSocial.mNewsPage.empty());
}

} // namespace
