#pragma once
// Records failed-check notices for a test: installed for its lifetime, it
// keeps every message and the details of the last notice, then puts the
// previous callback back.
#include "vyn/Notify.h"

#include <string>
#include <vector>

namespace qortest {

class CNoticeRecorder {
public:
    static inline int sCount = 0;
    static inline std::vector<std::string> sMessages;
    // The last notice.
    static inline std::string sMessage, sFile, sExpression;
    static inline int sLine = 0;
    // From this notice on the site is told to stay silent (0: never).
    static inline int sSilenceFrom = 0;

    static void Record(bool* ignoreAll, int, int, unsigned int, const char* file, int line, const char* expression,
                       const char* message)
    {
        ++sCount;
        sMessages.emplace_back(message ? message : "");
        sMessage = message ? message : "";
        sFile = file ? file : "";
        sExpression = expression ? expression : "";
        sLine = line;
        if (sSilenceFrom != 0 && sCount >= sSilenceFrom && ignoreAll) *ignoreAll = true;
    }

    static void Reset()
    {
        sCount = 0;
        sMessages.clear();
        sMessage.clear();
        sFile.clear();
        sExpression.clear();
        sLine = 0;
        sSilenceFrom = 0;
    }

    CNoticeRecorder() : mPrevious(qor::vyn::dbg::SetNotifyCallback(&Record)) { Reset(); }
    ~CNoticeRecorder() { qor::vyn::dbg::SetNotifyCallback(mPrevious); }
    CNoticeRecorder(const CNoticeRecorder&) = delete;
    CNoticeRecorder& operator=(const CNoticeRecorder&) = delete;

private:
    qor::vyn::dbg::TNotifyCallback mPrevious;
};

} // namespace qortest
