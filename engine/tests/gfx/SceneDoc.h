#pragma once
// A scene document parsed from text for the tests; freed with the fixture.
#include <gtest/gtest.h>

#include <string>

#include "BinDoc.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "vyn/streams/MemInputStream.h"

namespace qortest {

class CSceneDoc {
public:
    explicit CSceneDoc(const std::string& text)
    {
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        mOk = qor::res::CTextParser::Load(&in, mDoc);
        EXPECT_TRUE(mOk) << text;
    }
    qor::res::CResLock Root() const { return mOk ? qor::res::CResLock(&mDoc) : qor::res::CResLock(); }

private:
    CBinDoc mDoc;
    bool mOk = false;
};

} // namespace qortest
