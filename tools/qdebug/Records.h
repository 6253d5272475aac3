#pragma once
// What the remote debugging tool reads from the game: the raw records of
// the log and watch services, the answer to a subscription and the command
// output, each decoded from its bytes with every offset, length and
// terminator checked against the record. A record that does not hold is
// refused with the reason; nothing is read outside the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qdebug {

struct TLogLine {
    std::string mCategory;
    std::string mText;
    std::string mFile;
    std::int32_t mLine = 0;
    std::uint8_t mColor[3] = {0, 0, 0};
    std::uint32_t mTimeMs = 0;
    std::int32_t mFree[2] = {0, 0};
};

struct TLogTree {
    std::int32_t mValue = 0;
    std::string mTitle;
    std::vector<std::string> mPath; // the nodes, the leaf last
};

struct TWatch {
    std::string mName;
    std::string mValue;
    std::uint8_t mColor[3] = {0, 0, 0};
};

struct TOutputLine {
    int mType = 0; // 1 normal, 2 title, 3 error
    std::string mText;
};

// Each answers false with the reason in `error` for bytes that are not such
// a record.
bool DecodeLogLine(const std::uint8_t* bytes, std::size_t size, TLogLine& out, std::string& error);
bool DecodeLogTree(const std::uint8_t* bytes, std::size_t size, TLogTree& out, std::string& error);
bool DecodeWatch(const std::uint8_t* bytes, std::size_t size, TWatch& out, std::string& error);
bool DecodeRemoveWatch(const std::uint8_t* bytes, std::size_t size, std::string& name, std::string& error);
// "MsgSuscribeResponse": the service name and whether it subscribed.
bool DecodeSuscribeAnswer(const std::uint8_t* bytes, std::size_t size, std::string& name, bool& subscribed,
                          std::string& error);
// "CommandOutput": a binary resource whose "Lines" hold "Type" and "Text".
// Needs the runtime's interned names and resources (the client starts them).
bool DecodeCommandOutput(const std::uint8_t* bytes, std::size_t size, std::vector<TOutputLine>& out,
                         std::string& error);

// The lines as the tool prints them.
std::string FormatLogLine(const TLogLine& line); // as the file log writes it
std::string FormatLogTree(const TLogTree& tree);
std::string FormatWatch(const TWatch& watch);
std::string FormatOutputLine(const TOutputLine& line); // "kind: text"

} // namespace qdebug
