// A logger that lets through messages whose priority lies in one of its
// ranges (or the always-satisfied 2^28 - 1) to a console logger and,
// optionally, a file logger.
#pragma once

#include "QVBasicLogger.h"

namespace QVP {

class PrioritiesLogger {
public:
    static constexpr uint32_t kMaxRanges = 128;
    static constexpr int32_t kAlwaysSatisfied = 268435455;

    PrioritiesLogger();
    PrioritiesLogger(const char* fileName, bool consoleOutput);
    ~PrioritiesLogger();
    PrioritiesLogger(const PrioritiesLogger&) = delete;
    PrioritiesLogger& operator=(const PrioritiesLogger&) = delete;

    // File output is on when fileName is given and the file could be created.
    void init(const char* fileName, bool consoleOutput);
    void tidy();

    // Replace or extend the ranges; false, nothing changed, past 128 ranges.
    [[nodiscard]] bool setPriorityRanges(uint32_t n, const int32_t* lower, const int32_t* upper);
    [[nodiscard]] bool addPriorityRange(int32_t lower, int32_t upper);
    uint32_t getNumPriorityRanges() const { return m_numRanges; }
    // 0 for an index past the ranges.
    int32_t getLowerPriorityLevel(uint32_t i) const { return i < m_numRanges ? m_lower[i] : 0; }
    int32_t getUpperPriorityLevel(uint32_t i) const { return i < m_numRanges ? m_upper[i] : 0; }

    [[nodiscard]] bool inPriorityRange(int32_t priority) const;
    [[nodiscard]] bool prioritiesSatisfied(int32_t priority) const
    {
        return priority == kAlwaysSatisfied || inPriorityRange(priority);
    }

    void output(const char* format, ...);
    void outputWithPriority(int32_t priority, const char* format, ...);
    void setOutputColour(LogColour colour) { m_console.setOutputColour(colour); }

    void setTabSize(uint32_t n);
    uint32_t getTabSize() const { return m_console.getTabSize(); }
    void setNumIndentTabs(uint32_t n);
    uint32_t getNumIndentTabs() const { return m_console.getNumIndentTabs(); }
    void incIndentTabs() { setNumIndentTabs(getNumIndentTabs() + 1); }
    void decIndentTabs()
    {
        if (getNumIndentTabs() > 0)
            setNumIndentTabs(getNumIndentTabs() - 1);
    }

    [[nodiscard]] bool fileOutputEnabled() const { return m_fileOutput; }
    [[nodiscard]] bool consoleOutputEnabled() const { return m_consoleOutput; }

private:
    void write(const char* format, va_list args);

    FileLogger m_file;
    BasicLogger m_console;
    bool m_fileOutput = false;
    bool m_consoleOutput = true;
    uint32_t m_numRanges = 0;
    int32_t m_upper[kMaxRanges] = {};
    int32_t m_lower[kMaxRanges] = {};
};

} // namespace QVP
