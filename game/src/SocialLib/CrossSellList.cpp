#include "SocialLib/CrossSellList.h"

#include <expat.h>

#include <climits>
#include <cstring>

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

} // namespace

std::vector<TSLProduct> ParseCrossSellList(const char* data, std::size_t size)
{
    TParse parse;
    XML_Parser parser = XML_ParserCreate(nullptr);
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
    XML_ParserFree(parser);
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
