// libFuzzer target: arbitrary bytes as each record qdebug decodes ("LogLine",
// "LogTree", "DebugWatchMsg", "RemoveDebugWatchMsg", the subscription answer
// and "CommandOutput"). Every offset and length must be checked against the
// record: the sanitizers catch any read outside it, and a decoded string may
// hold no zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Records.h"
#include "vyn/vyn.h"

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

void NoZero(const std::string& text) { Require(std::memchr(text.data(), 0, text.size()) == nullptr); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The command output is a binary resource: the runtime's names and
    // resources read it.
    Require(qor::vyn::Init(nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the record's bytes, so a read past it is caught.
    std::vector<std::uint8_t> record(data, data + size);
    const std::uint8_t* bytes = record.empty() ? nullptr : record.data();
    std::string error, name;
    qdebug::TLogLine line;
    if (qdebug::DecodeLogLine(bytes, size, line, error)) {
        NoZero(line.mText);
        NoZero(line.mFile);
        NoZero(line.mCategory);
        (void)qdebug::FormatLogLine(line);
    }
    qdebug::TLogTree tree;
    if (qdebug::DecodeLogTree(bytes, size, tree, error)) {
        for (const std::string& node : tree.mPath) NoZero(node);
        (void)qdebug::FormatLogTree(tree);
    }
    qdebug::TWatch watch;
    if (qdebug::DecodeWatch(bytes, size, watch, error)) {
        NoZero(watch.mName);
        NoZero(watch.mValue);
    }
    if (qdebug::DecodeRemoveWatch(bytes, size, name, error)) NoZero(name);
    bool subscribed = false;
    if (qdebug::DecodeSuscribeAnswer(bytes, size, name, subscribed, error)) Require(name.size() < 128);
    std::vector<qdebug::TOutputLine> lines;
    if (qdebug::DecodeCommandOutput(bytes, size, lines, error))
        for (const auto& l : lines) (void)qdebug::FormatOutputLine(l);
    return 0;
}
