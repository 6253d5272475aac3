// Loggers: a console logger (its output is discarded on this platform), a
// logger that appends to a text file, and one that discards everything.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace QVP {

using LogColour = uint32_t;

class BasicLogger {
public:
    enum OutputType : uint32_t { kOutputChar = 1, kOutputWChar = 2 };
    static constexpr uint32_t kMessageSize = 1024;

    explicit BasicLogger(OutputType type = kOutputChar) : m_outputType(type) {}
    virtual ~BasicLogger() = default;

    virtual void output(const char* format, ...);
    virtual void output(const wchar_t* format, ...);
    virtual void voutput(const char*, va_list) {}
    virtual void voutput(const wchar_t*, va_list) {}
    virtual void setOutputColour(LogColour) {}

    uint32_t getTabSize() const { return m_tabSize; }
    void setTabSize(uint32_t n) { m_tabSize = n; }
    uint32_t getNumIndentTabs() const { return m_numIndentTabs; }
    void setNumIndentTabs(uint32_t n) { m_numIndentTabs = n; }
    OutputType getOutputType() const { return OutputType(m_outputType); }

protected:
    uint32_t m_outputType;
    uint32_t m_unused = 0;
    uint32_t m_numIndentTabs = 0;
    uint32_t m_tabSize = 2;
};

class FileLogger : public BasicLogger {
public:
    static constexpr uint32_t kMaxFileName = 259;

    FileLogger();
    FileLogger(const char* fileName, OutputType type);

    // Creates (truncates) the file; false, nothing else changed, when it cannot.
    [[nodiscard]] virtual bool init(const char* fileName, OutputType type);
    virtual void tidy();
    // Appends one message (at most 1023 characters); dropped when the file
    // cannot be opened.
    void voutput(const char* format, va_list args) override;
    void voutput(const wchar_t* format, va_list args) override;
    using BasicLogger::output;

    [[nodiscard]] bool isReady() const { return m_ready; }
    const char* getFileName() const { return m_fileName; }

private:
    bool m_ready = false;
    char m_fileName[kMaxFileName] = {};
};

class NullLogger : public BasicLogger {
public:
    NullLogger() : BasicLogger(kOutputChar) {}
    void output(const char*, ...) override {}
    void output(const wchar_t*, ...) override {}

    static NullLogger m_nullLogger;
};

} // namespace QVP
