#pragma once
// A debug manager that records what its services send, a client that
// subscribes, and the runtime started around each test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "BinDoc.h"
#include "res/CResLock.h"
#include "res/parser.h"
#include "sal/DebugLog.h"
#include "vyn/dbg/DebugMgr.h"
#include "vyn/streams/MemInputStream.h"
#include "vyn/vyn.h"
#include "vyn/writer/CTextWriter.h"

namespace qortest {

using HStrNS = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

// One message as the manager was asked to send it.
struct TSentMsg {
    std::string mName;
    void* mClient = nullptr;
    std::vector<std::uint8_t> mBytes; // raw messages
    // Resource messages, read back as command output: kind and text per line.
    std::vector<std::pair<int, std::string>> mLines;
};

class CRecordingMgr : public qor::vyn::dbg::CDebugMgr {
public:
    void* CreateMsgId(const char* name, bool) override
    {
        for (std::string& known : mNames)
            if (known == name) return &known;
        mNames.emplace_back(name);
        return &mNames.back();
    }
    void Send(void* msgId, const void* data, int size, void* client) override
    {
        TSentMsg msg;
        msg.mName = *static_cast<std::string*>(msgId);
        msg.mClient = client;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        msg.mBytes.assign(bytes, bytes + size);
        mSent.push_back(std::move(msg));
    }
    void Send(void* msgId, const qor::res::CRes& res, void* client) override
    {
        TSentMsg msg;
        msg.mName = *static_cast<std::string*>(msgId);
        msg.mClient = client;
        qor::vyn::CTextWriter lines;
        EXPECT_TRUE(lines.Init(qor::res::CResLock(&res)));
        for (int i = 0; i < lines.GetLineCount(); ++i)
            msg.mLines.emplace_back(lines.GetLine(i).mType, lines.GetLine(i).mText ? lines.GetLine(i).mText : "");
        mSent.push_back(std::move(msg));
    }
    void* AddResResponse(const char* name, const TResResponse& response) override
    {
        void* id = CreateMsgId(name, true);
        mResponses.emplace_back(id, response);
        return id;
    }
    void RemoveResResponse(void* msgId, const TResResponse& response) override
    {
        for (std::size_t i = 0; i < mResponses.size(); ++i)
            if (mResponses[i].first == msgId && mResponses[i].second == response) {
                mResponses.erase(mResponses.begin() + static_cast<long>(i));
                return;
            }
    }
    bool ConnectedClients() const override { return mConnected; }

    void Connect(void* client)
    {
        mConnected = true;
        NewClientConnected(client);
    }
    // Hands a resource message, given as a text document, to the responses
    // registered for its name. False when the text does not parse.
    bool Deliver(const char* name, void* client, const std::string& text)
    {
        CBinDoc doc;
        qor::vyn::CMemInputStream in(text.data(), static_cast<unsigned int>(text.size()));
        if (!qor::res::CTextParser::Load(&in, doc)) return false;
        const qor::res::CResLock root(&doc);
        void* id = CreateMsgId(name, true);
        const auto responses = mResponses;
        for (const auto& response : responses)
            if (response.first == id) response.second(client, root);
        return true;
    }
    // The messages of that name, in order.
    std::vector<TSentMsg> Sent(const std::string& name) const
    {
        std::vector<TSentMsg> out;
        for (const TSentMsg& msg : mSent)
            if (msg.mName == name) out.push_back(msg);
        return out;
    }
    std::size_t ResponseCount() const { return mResponses.size(); }

    std::vector<TSentMsg> mSent;
    bool mConnected = false;

private:
    std::deque<std::string> mNames; // message ids are these strings' addresses
    std::vector<std::pair<void*, TResResponse>> mResponses;
};

// The runtime up around each test (interned names, property registry, clock,
// file systems).
class DbgTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qor::vyn::Init(nullptr)); }
    void TearDown() override { qor::vyn::End(); }
};

// A little-endian word of a record.
inline std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}
inline std::string Text(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(bytes.data() + at));
}

} // namespace qortest
