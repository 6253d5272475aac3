/*
 * Sends printf-style messages to a file, the console or both, optionally filtered by priority.
 * init chooses the destinations and clears the range list, so ranges have to be set after it. Both
 * output calls end in write, but only outputWithPriority consults the filter first.
 */
#include "QVPrioritiesLogger.h"

namespace QVP {

PrioritiesLogger::PrioritiesLogger() : m_console(BasicLogger::kOutputChar) {}

PrioritiesLogger::PrioritiesLogger(const char* fileName, bool consoleOutput) : m_console(BasicLogger::kOutputChar)
{
    init(fileName, consoleOutput);
}

PrioritiesLogger::~PrioritiesLogger() { tidy(); }

void PrioritiesLogger::init(const char* fileName, bool consoleOutput)
{
    // A null name or a failed open just turns file output off; the console setting is unaffected.
    m_fileOutput = fileName != nullptr && m_file.init(fileName, BasicLogger::kOutputChar);
    m_consoleOutput = consoleOutput;
    m_numRanges = 0;
}

void PrioritiesLogger::tidy()
{
    if (m_file.isReady())
        m_file.tidy();
}

// Replaces the whole list. Too many ranges are refused before anything is copied, so the previous
// list survives.
bool PrioritiesLogger::setPriorityRanges(uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (n > kMaxRanges)
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        m_lower[i] = lower[i];
        m_upper[i] = upper[i];
    }
    m_numRanges = n;
    return true;
}

bool PrioritiesLogger::addPriorityRange(int32_t lower, int32_t upper)
{
    if (m_numRanges >= kMaxRanges)
        return false;
    m_lower[m_numRanges] = lower;
    m_upper[m_numRanges] = upper;
    ++m_numRanges;
    return true;
}

// Both bounds are inclusive and ranges may overlap. With no ranges nothing matches, and a range
// whose lower bound exceeds its upper matches nothing.
bool PrioritiesLogger::inPriorityRange(int32_t priority) const
{
    for (uint32_t i = 0; i < m_numRanges; ++i)
        if (m_lower[i] <= priority && priority <= m_upper[i])
            return true;
    return false;
}

void PrioritiesLogger::write(const char* format, va_list args)
{
    if (m_consoleOutput) {
        va_list copy;
        // Reading a va_list uses it up, so the console gets a copy and the file can still read the
        // original.
        va_copy(copy, args);
        m_console.voutput(format, copy);
        va_end(copy);
    }
    if (m_fileOutput)
        m_file.voutput(format, args);
}

void PrioritiesLogger::output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void PrioritiesLogger::outputWithPriority(int32_t priority, const char* format, ...)
{
    if (!prioritiesSatisfied(priority))
        return;
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void PrioritiesLogger::setTabSize(uint32_t n)
{
    m_file.setTabSize(n);
    m_console.setTabSize(n);
}

void PrioritiesLogger::setNumIndentTabs(uint32_t n)
{
    m_file.setNumIndentTabs(n);
    m_console.setNumIndentTabs(n);
}

} // namespace QVP
