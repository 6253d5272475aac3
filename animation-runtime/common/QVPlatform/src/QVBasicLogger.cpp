/*
 * Formats log messages and appends them to a file that is opened and closed again for each
 * message, so no handle stays open in between. FileLogger's init has to succeed first: it creates
 * the file, dropping what an earlier one held, and keeps the name. The variadic output methods
 * then pass their arguments to voutput, which finds the file by that name and drops the message
 * when it cannot be opened.
 */
#include "QVBasicLogger.h"

#include "QVFile.h"
#include "QVStringTable.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace QVP {

NullLogger NullLogger::m_nullLogger;

void BasicLogger::output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    voutput(format, args);
    va_end(args);
}

void BasicLogger::output(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    voutput(format, args);
    va_end(args);
}

FileLogger::FileLogger() : BasicLogger(kOutputChar) {}

// A file that cannot be made leaves the logger not ready: isReady() says so.
FileLogger::FileLogger(const char* fileName, OutputType type) : BasicLogger(kOutputChar) { (void)init(fileName, type); }

bool FileLogger::init(const char* fileName, OutputType type)
{
    if (!fileName)
        return false;
    // A name too long for m_fileName is cut, and the file is created under the cut name, so later
    // appends reach the same file.
    std::snprintf(m_fileName, sizeof(m_fileName), "%s", fileName);
    QVFile file;
    if (!file.create(m_fileName, 4))
        return false;
    file.close();
    m_outputType = type;
    m_ready = true;
    return true;
}

void FileLogger::tidy()
{
    // The name goes too, because voutput opens by m_fileName without looking at m_ready.
    m_ready = false;
    m_fileName[0] = 0;
}

namespace {
bool openForAppend(QVFile& file, const char* name)
{
    if (!file.open(name, QVFile::kOpenWrite))
        return false;
    // Opening for write starts at offset 0, where a message would overwrite the oldest text.
    if (!file.seek(0, QVFILE_SEEK_END)) {
        file.close();
        return false;
    }
    return true;
}
} // namespace

void FileLogger::voutput(const char* format, va_list args)
{
    QVFile file;
    if (!openForAppend(file, m_fileName))
        return;
    if (format) {
        char message[kMessageSize];
        std::vsnprintf(message, sizeof(message), format, args);
        file.write(message, std::strlen(message));
    }
    file.close();
}

void FileLogger::voutput(const wchar_t* format, va_list args)
{
    QVFile file;
    if (!openForAppend(file, m_fileName))
        return;
    if (format) {
        wchar_t message[kMessageSize];
        // A failing vswprintf may have stored nothing, and the string is read either way.
        message[0] = 0;
        if (std::vswprintf(message, kMessageSize, format, args) < 0)
            message[kMessageSize - 1] = 0; // cut short: keep what fitted
        if (m_outputType == kOutputChar) {
            char narrow[kMessageSize];
            QVString::wCharToChar(narrow, message);
            file.write(narrow, std::strlen(narrow));
        } else if (m_outputType == kOutputWChar) {
            file.write(message, sizeof(wchar_t) * QVString::getWCharStringLength(message));
        }
    }
    file.close();
}

} // namespace QVP
