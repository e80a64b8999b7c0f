#pragma once
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// Trace levels. A line is written only when its own level is at most the set
// level; banners and error traces are LOG_ERROR lines, all other traces
// LOG_TRACE lines. Nothing is ever classed LOG_WARNING, so that setting
// writes exactly what LOG_ERROR writes.
inline constexpr int32_t LOG_NONE = 0;
inline constexpr int32_t LOG_ERROR = 1;
inline constexpr int32_t LOG_WARNING = 2;
inline constexpr int32_t LOG_TRACE = 3;

// The trace file's name inside the program's folder.
inline constexpr const char* LOG_FILE_NAME = "ftptrace.txt";

// The level a server trace line is written at: the server's error type (3)
// is an error line, every other type a trace line.
constexpr int32_t LogLevelOfTraceType(int32_t nTraceType)
{
    return nTraceType == 3 ? LOG_ERROR : LOG_TRACE;
}

// Manipulators for the insertion chain: `log << TraceLevel << DateStamp <<
// TimeStamp << strText << EndLine;`.
struct CLogManipulator
{
    enum EKind : uint8_t
    {
        ERROR_LEVEL,
        TRACE_LEVEL,
        DATE_STAMP,
        TIME_STAMP,
        END_LINE
    };
    EKind m_eKind;
};
inline constexpr CLogManipulator ErrorLevel{CLogManipulator::ERROR_LEVEL};
inline constexpr CLogManipulator TraceLevel{CLogManipulator::TRACE_LEVEL};
inline constexpr CLogManipulator DateStamp{CLogManipulator::DATE_STAMP};
inline constexpr CLogManipulator TimeStamp{CLogManipulator::TIME_STAMP};
inline constexpr CLogManipulator EndLine{CLogManipulator::END_LINE};

// One argument of CLogFile::Log. Arguments are carried with their kind, so a
// directive that meets an argument of the wrong kind, or no argument at all,
// writes nothing instead of reading garbage.
class CLogArg
{
public:
    enum EKind : uint8_t
    {
        SIGNED,
        UNSIGNED,
        REAL,
        TEXT
    };

    template <typename T>
    requires std::is_integral_v<T> && std::is_signed_v<T> CLogArg(T nValue) : m_eKind(SIGNED), m_nSigned(nValue) {}
    template <typename T>
    requires std::is_integral_v<T> && std::is_unsigned_v<T> CLogArg(T nValue) : m_eKind(UNSIGNED), m_nUnsigned(nValue)
    {
    }
    CLogArg(double dValue) : m_eKind(REAL), m_dValue(dValue) {}
    CLogArg(const char* szText) : m_eKind(TEXT), m_bNullText(szText == nullptr), m_strText(szText ? szText : "") {}
    CLogArg(std::string_view strText) : m_eKind(TEXT), m_strText(strText) {}
    CLogArg(const std::string& strText) : m_eKind(TEXT), m_strText(strText) {}

    EKind m_eKind;
    bool m_bNullText = false;
    int64_t m_nSigned = 0;
    uint64_t m_nUnsigned = 0;
    double m_dValue = 0.0;
    std::string_view m_strText;
};

// The trace file: a banner when the program starts and ends, and one stamped
// line (date, time, text, CR LF) for every trace that passes the set level.
// The file is only appended to and is flushed after every write, so it is
// complete on disk at any moment.
//
// Thread safety: one lock guards the whole object. A line is written under
// the lock from its first insertion to the end of the statement (the chain
// runs on a CLine that holds it), and Log, TraceLine, Open, Close, Clear and
// SetLevel take it too, so lines from different threads never interleave or
// take each other's level. The lock is not recursive: nothing in a chain may
// call back into the same log.
class CLogFile
{
public:
    // Shows a failure to the user. The default prints "<caption>: <text>" on
    // standard error; a window can put up a message box instead.
    using ErrorReporter = std::function<void(const std::string& strCaption, const std::string& strText)>;
    // Where the stamps take the time from; the system clock unless replaced.
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // A line being written: holds the log's lock while it lives. Each
    // insertion goes through the level check.
    class CLine
    {
    public:
        explicit CLine(CLogFile& log);
        CLine(CLine&&) = default;

        CLine& operator<<(const CLogManipulator& manipulator);
        CLine& operator<<(std::string_view strText);
        CLine& operator<<(const std::string& strText) { return *this << std::string_view(strText); }
        CLine& operator<<(const char* szText);
        CLine& operator<<(char cValue);
        CLine& operator<<(int nValue);
        CLine& operator<<(unsigned int nValue);
        CLine& operator<<(long nValue);
        CLine& operator<<(unsigned long nValue);
        CLine& operator<<(long long nValue);
        CLine& operator<<(unsigned long long nValue);
        CLine& operator<<(double dValue);

    private:
        CLogFile* m_pLog;
        std::unique_lock<std::mutex> m_lock;
    };

    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Closes any open file, remembers the path, opens it for appending
    // (created if missing) and writes "*** START OF APPLICATION ***". If it
    // cannot be opened, the failure is reported and the log stays closed.
    void Open(const std::string& strPath);
    // Opens the open file's path afresh, without a banner: after the file was
    // moved away (log rotation) the lines go to a new file of that name.
    // Does nothing while no file is open; a failure is reported like Open's.
    void Reopen();
    // Closes the file if open; no banner.
    void Close();
    // Deletes the file and opens it afresh, so it then holds the start banner
    // followed by "*** CLEARED LOGFILE ***". If the delete fails, both
    // banners are appended to the old content.
    void Clear();
    // Takes effect with the next line; opens and closes nothing.
    void SetLevel(int32_t nLevel);
    int32_t GetLevel() const;
    // The path of the last open; empty before the first.
    std::string GetFileName() const;
    bool IsOpen() const;

    // Writes the text if the file is open and the current line's level is at
    // most the set level.
    void Write(std::string_view strText);

    // Starts a line; the rest of the chain holds the lock.
    template <typename T> CLine operator<<(const T& value)
    {
        CLine line(*this);
        line << value;
        return line;
    }

    // Writes one whole stamped line at level LOG_ERROR. The format is walked
    // character by character: "%d" and "%u" write the next argument as a
    // 32-bit signed or unsigned integer, "%ld" and "%lu" as a long, "%f" as a
    // double (general notation, six significant digits, like the insertion),
    // "%s" as text (a null text writes nothing). A "%" before any other
    // character, or at the end, is written itself and the next character is
    // read afresh (so "%%d" writes "%" and then a number); "%l" before
    // anything but "d" or "u" writes nothing.
    template <typename... Args> void Log(std::string_view strFormat, const Args&... args)
    {
        const CLogArg argList[] = {CLogArg(args)..., CLogArg(0)};
        std::lock_guard lock(m_mutex);
        LogLocked(strFormat, std::span<const CLogArg>(argList, sizeof...(Args)));
    }

    // The main window's trace line: the level from the trace type, the date
    // and time stamps, the text unchanged and the line break, as one line.
    void TraceLine(int32_t nTraceType, std::string_view strText);

    void SetErrorReporter(ErrorReporter reporter);
    void SetClock(Clock clock);

private:
    void WriteLocked(std::string_view strText);
    // The current message would reach the file (one is open and the message's
    // level is within the file's).
    bool IsWrittenLocked() const;
    void ApplyLocked(const CLogManipulator& manipulator);
    void LogLocked(std::string_view strFormat, std::span<const CLogArg> args);
    void WriteArgLocked(char cDirective, bool bLong, const CLogArg* pArg);
    void CloseLocked();
    // Returns the failure text, empty when the file opened.
    std::string OpenLocked(const std::string& strPath, bool bBanner = true);
    void Report(const std::string& strFailure);
    std::string DateText();
    std::string TimeText();

    mutable std::mutex m_mutex;
    int32_t m_nLevel = LOG_NONE;
    int32_t m_nMessageLevel = LOG_NONE;
    std::string m_strFileName;
    std::unique_ptr<std::ofstream> m_pStream;
    ErrorReporter m_errorReporter;
    Clock m_clock;
};

// Start-up: with a saved level of 0 nothing is opened or created; otherwise
// the level is set and then the trace file (ftptrace.txt in the program's
// folder, or where the installation keeps it) is opened (start banner, or the
// open failure reported).
void StartTraceLog(CLogFile& log, int32_t nLogLevel, const std::string& strPath);
// Shut-down: "*** END OF APPLICATION ***", then the file is closed.
void EndTraceLog(CLogFile& log);
