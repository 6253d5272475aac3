#include "SocialLib/CrossSellList.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <random>

namespace qor::social {

namespace {

void XMLCALL OnText(void* user, const XML_Char* text, int length);

struct TParse {
    XML_Parser mParser = nullptr;
    std::vector<TSLProduct> mProducts;
    TSLProduct mCurrent;
    bool mInProduct = false;
    bool mCollecting = false;
    std::string mText;
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char**)
{
    auto& p = *static_cast<TParse*>(user);
    if (std::strcmp(name, "product") == 0) {
        p.mCurrent = {};
        p.mInProduct = true;
    } else if (p.mInProduct && (std::strcmp(name, "title") == 0 || std::strcmp(name, "version") == 0)) {
        p.mCollecting = true;
        p.mText.clear();
        // Character data is handed over only while a text is collected: the
        // parser skips the call for everything else.
        XML_SetCharacterDataHandler(p.mParser, &OnText);
    }
}

void XMLCALL OnEnd(void* user, const XML_Char* name)
{
    auto& p = *static_cast<TParse*>(user);
    if (std::strcmp(name, "product") == 0) {
        if (p.mInProduct && p.mProducts.size() < kMaxProducts) p.mProducts.push_back(std::move(p.mCurrent));
        p.mCurrent = {};
        p.mInProduct = false;
        p.mCollecting = false;
    } else if (p.mInProduct && std::strcmp(name, "title") == 0) {
        p.mCurrent.mTitle.swap(p.mText);
        p.mCollecting = false;
    } else if (p.mInProduct && std::strcmp(name, "version") == 0) {
        p.mCurrent.mVersion.swap(p.mText);
        p.mCollecting = false;
    }
    if (!p.mCollecting) XML_SetCharacterDataHandler(p.mParser, nullptr);
}

void XMLCALL OnText(void* user, const XML_Char* text, int length)
{
    auto& p = *static_cast<TParse*>(user);
    if (!p.mCollecting || length <= 0) return;
    const std::size_t room = kMaxProductText - std::min(kMaxProductText, p.mText.size());
    p.mText.append(text, std::min(room, static_cast<std::size_t>(length)));
}

// One parser a thread, reset for each list: making one costs about as much
// as reading a short list, and each new one draws its hash salt from the
// system. The salt is drawn once a process instead, so the parser's name
// tables still cannot be flooded by names chosen for a known salt.
class CParserKeeper {
public:
    CParserKeeper() : mParser(XML_ParserCreate(nullptr)) {}
    ~CParserKeeper()
    {
        if (mParser) XML_ParserFree(mParser);
    }
    CParserKeeper(const CParserKeeper&) = delete;
    CParserKeeper& operator=(const CParserKeeper&) = delete;
    // The parser ready for a new document; null when none could be made.
    XML_Parser Fresh()
    {
        if (!mParser || !XML_ParserReset(mParser, nullptr)) return nullptr;
        static const unsigned long salt = [] {
            std::random_device device;
            const unsigned long drawn = (static_cast<unsigned long>(device()) << 16) ^ device();
            return drawn ? drawn : 1ul; // 0 would make the parser draw its own
        }();
        (void)XML_SetHashSalt(mParser, salt);
        return mParser;
    }

private:
    XML_Parser mParser;
};

} // namespace

std::vector<TSLProduct> ParseCrossSellList(const char* data, std::size_t size)
{
    TParse parse;
    thread_local CParserKeeper keeper;
    XML_Parser parser = keeper.Fresh();
    if (!parser) return {};
    parse.mParser = parser;
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, &OnStart, &OnEnd);
    // Fed in pieces an int can count; the parser keeps its place between them.
    bool ok = true;
    while (ok && size > 0) {
        const int piece = static_cast<int>(std::min<std::size_t>(size, 1u << 20));
        ok = XML_Parse(parser, data, piece, XML_FALSE) == XML_STATUS_OK;
        data += piece;
        size -= static_cast<std::size_t>(piece);
    }
    if (ok) (void)XML_Parse(parser, nullptr, 0, XML_TRUE);
    return std::move(parse.mProducts);
}

int CountNewCrossSell(const std::vector<TSLProduct>& fresh, const std::vector<TSLProduct>* old,
                      const std::string& displayName)
{
    int count = 0;
    for (const TSLProduct& product : fresh) {
        const TSLProduct* match = nullptr;
        if (old)
            for (const TSLProduct& before : *old)
                if (before.mTitle == product.mTitle) {
                    match = &before;
                    break;
                }
        if (match ? match->mVersion != product.mVersion : product.mTitle != displayName) ++count;
    }
    return count;
}

} // namespace qor::social
