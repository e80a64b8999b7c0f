/*
 * Writes stamped text lines to a file opened for appending, letting a piece through only if the
 * current message level is within the set level. Insertion chains, TraceLine and Log all end in
 * WriteLocked, which checks, writes and flushes. The message level is kept in the log and outlives
 * the line, so a chain that does not begin with a level manipulator takes the level of the line
 * before. Methods ending in Locked expect the caller to hold m_mutex, and open failures are
 * reported only after it is released.
 */
#include "log/LogFile.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
const char* const START_BANNER = "*** START OF APPLICATION ***";
const char* const END_BANNER = "*** END OF APPLICATION ***";
const char* const CLEARED_BANNER = "*** CLEARED LOGFILE ***";
const char* const OPEN_CAPTION = "Error in CLogFile::Open()";

struct CLocalTime
{
    std::tm m_tm{};
    int32_t m_nMilliseconds = 0;
};

CLocalTime ToLocalTime(std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    CLocalTime local;
    // Rounding down rather than toward zero keeps the milliseconds within 0 to 999 for times
    // before 1970 too: -0.25 s becomes second -1 and 750 ms.
    const auto second = floor<seconds>(now);
    const time_t nSeconds = system_clock::to_time_t(second);
    localtime_r(&nSeconds, &local.m_tm);
    local.m_nMilliseconds = static_cast<int32_t>(floor<milliseconds>(now - second).count());
    return local;
}

// The text has to fit the buffer with its ending zero, so 63 characters at most; the number and
// stamp formats used here stay well below that. A formatting error gives an empty text.
std::string Printed(const char* szFormat, auto... values)
{
    char buffer[64];
    const int nLength = std::snprintf(buffer, sizeof buffer, szFormat, values...);
    return nLength > 0 ? std::string(buffer, static_cast<size_t>(nLength)) : std::string();
}

void ReportToStandardError(const std::string& strCaption, const std::string& strText)
{
    std::fprintf(stderr, "%s: %s\n", strCaption.c_str(), strText.c_str());
}
} // namespace

// ---------------------------------------------------------------------------
// CLogFile::CLine

CLogFile::CLine::CLine(CLogFile& log) : m_pLog(&log), m_lock(log.m_mutex)
{
}

CLogFile::CLine& CLogFile::CLine::operator<<(const CLogManipulator& manipulator)
{
    m_pLog->ApplyLocked(manipulator);
    return *this;
}

CLogFile::CLine& CLogFile::CLine::operator<<(std::string_view strText)
{
    m_pLog->WriteLocked(strText);
    return *this;
}

CLogFile::CLine& CLogFile::CLine::operator<<(const char* szText)
{
    // A string_view cannot be made from a null pointer, so null is skipped and the chain goes on.
    if (szText)
        m_pLog->WriteLocked(szText);
    return *this;
}

CLogFile::CLine& CLogFile::CLine::operator<<(char cValue)
{
    m_pLog->WriteLocked(std::string_view(&cValue, 1));
    return *this;
}

// The integer insertions go by way of a temporary string, which lives until the write is done.
CLogFile::CLine& CLogFile::CLine::operator<<(int nValue)
{
    return *this << std::to_string(nValue);
}
CLogFile::CLine& CLogFile::CLine::operator<<(unsigned int nValue)
{
    return *this << std::to_string(nValue);
}
CLogFile::CLine& CLogFile::CLine::operator<<(long nValue)
{
    return *this << std::to_string(nValue);
}
CLogFile::CLine& CLogFile::CLine::operator<<(unsigned long nValue)
{
    return *this << std::to_string(nValue);
}
CLogFile::CLine& CLogFile::CLine::operator<<(long long nValue)
{
    return *this << std::to_string(nValue);
}
CLogFile::CLine& CLogFile::CLine::operator<<(unsigned long long nValue)
{
    return *this << std::to_string(nValue);
}
// At most six significant digits: 0.5 gives "0.5" and 1234567.0 gives "1.23457e+06".
CLogFile::CLine& CLogFile::CLine::operator<<(double dValue)
{
    return *this << Printed("%g", dValue);
}

// ---------------------------------------------------------------------------
// CLogFile

CLogFile::CLogFile() : m_errorReporter(ReportToStandardError), m_clock([] { return std::chrono::system_clock::now(); })
{
}

CLogFile::~CLogFile() = default;

// OpenLocked hands the failure text back instead of reporting it, because Report takes the same
// lock: calling it inside the block would deadlock.
void CLogFile::Open(const std::string& strPath)
{
    std::string strFailure;
    {
        std::lock_guard lock(m_mutex);
        strFailure = OpenLocked(strPath);
    }
    Report(strFailure);
}

void CLogFile::Reopen()
{
    std::string strFailure;
    {
        std::lock_guard lock(m_mutex);
        // A failed Reopen leaves no stream, so further calls stop here until Open or Clear
        // succeeds.
        if (!m_pStream)
            return;
        strFailure = OpenLocked(m_strFileName, false);
    }
    Report(strFailure);
}

void CLogFile::Close()
{
    std::lock_guard lock(m_mutex);
    CloseLocked();
}

// Works on a closed log too, and leaves it open if the last path can be opened. If it cannot,
// there is no stream and the cleared banner is dropped.
void CLogFile::Clear()
{
    std::string strFailure;
    {
        std::lock_guard lock(m_mutex);
        CloseLocked();
        // A file held elsewhere is not deleted; the banners then go to its end.
        std::remove(m_strFileName.c_str());
        const std::string strPath = m_strFileName;
        strFailure = OpenLocked(strPath);
        LogLocked(CLEARED_BANNER, {});
    }
    Report(strFailure);
}

void CLogFile::SetLevel(int32_t nLevel)
{
    std::lock_guard lock(m_mutex);
    m_nLevel = nLevel;
}

int32_t CLogFile::GetLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_nLevel;
}

std::string CLogFile::GetFileName() const
{
    std::lock_guard lock(m_mutex);
    return m_strFileName;
}

bool CLogFile::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_pStream != nullptr;
}

void CLogFile::Write(std::string_view strText)
{
    std::lock_guard lock(m_mutex);
    WriteLocked(strText);
}

// The named line holds the lock until the method returns. The level goes first because the later
// pieces are checked against it: type 3 passes at a set level of 1, any other type needs 3.
void CLogFile::TraceLine(int32_t nTraceType, std::string_view strText)
{
    CLine line(*this);
    line << (LogLevelOfTraceType(nTraceType) == LOG_ERROR ? ErrorLevel : TraceLevel) << DateStamp << TimeStamp
         << strText << EndLine;
}

// An empty reporter brings back the default, so Report has something to call.
void CLogFile::SetErrorReporter(ErrorReporter reporter)
{
    std::lock_guard lock(m_mutex);
    m_errorReporter = reporter ? std::move(reporter) : ErrorReporter(ReportToStandardError);
}

// An empty clock is ignored and the current one stays, so the stamps can call m_clock unchecked.
void CLogFile::SetClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    if (clock)
        m_clock = std::move(clock);
}

bool CLogFile::IsWrittenLocked() const
{
    return m_pStream && m_nMessageLevel <= m_nLevel;
}

void CLogFile::WriteLocked(std::string_view strText)
{
    if (!IsWrittenLocked())
        return;
    // After a failed write the stream keeps its error state and skips every
    // later write until the file is opened again.
    m_pStream->write(strText.data(), static_cast<std::streamsize>(strText.size()));
    // Flushed for each piece, so even a half-finished line has left the program's buffer if the
    // process dies in mid-chain.
    m_pStream->flush();
}

void CLogFile::ApplyLocked(const CLogManipulator& manipulator)
{
    switch (manipulator.m_eKind) {
    case CLogManipulator::ERROR_LEVEL:
        m_nMessageLevel = LOG_ERROR;
        break;
    case CLogManipulator::TRACE_LEVEL:
        m_nMessageLevel = LOG_TRACE;
        break;
    // A stamp nobody reads is not made: formatting the time costs more than
    // the rest of a command's work at the trace's lowest levels.
    case CLogManipulator::DATE_STAMP:
        if (IsWrittenLocked())
            WriteLocked(DateText());
        break;
    case CLogManipulator::TIME_STAMP:
        if (IsWrittenLocked())
            WriteLocked(TimeText());
        break;
    case CLogManipulator::END_LINE:
        // The stream is binary, so the CR LF reaches the file as it stands.
        WriteLocked("\r\n");
        break;
    }
}

// The message level stays at LOG_ERROR afterwards. For example, "%s: 100% of %d" with "a" and 7
// writes "a: 100% of 7": the "%" before the space is no directive and uses up no argument.
void CLogFile::LogLocked(std::string_view strFormat, std::span<const CLogArg> args)
{
    m_nMessageLevel = LOG_ERROR;
    WriteLocked(DateText());
    WriteLocked(TimeText());

    size_t nNextArg = 0;
    // A directive uses up its argument even when the kinds do not match, so later ones keep their
    // place: "%d %s" with "a" and "b" writes a space and then "b".
    auto takeArg = [&]() -> const CLogArg* { return nNextArg < args.size() ? &args[nNextArg++] : nullptr; };

    size_t i = 0;
    while (i < strFormat.size()) {
        const char c = strFormat[i];
        if (c != '%') {
            // Plain runs go out in one piece.
            const size_t nEnd = std::min(strFormat.find('%', i), strFormat.size());
            WriteLocked(strFormat.substr(i, nEnd - i));
            i = nEnd;
            continue;
        }
        // At the end of the format the zero character leads to the default case, which writes the
        // lone "%".
        const char cNext = i + 1 < strFormat.size() ? strFormat[i + 1] : '\0';
        switch (cNext) {
        case 'd':
        case 'u':
        case 'f':
        case 's':
            WriteArgLocked(cNext, false, takeArg());
            i += 2;
            break;
        // Without "d" or "u" after it, "%l" uses up no argument and the following character is
        // kept: "%lx" writes "x".
        case 'l': {
            const char cAfter = i + 2 < strFormat.size() ? strFormat[i + 2] : '\0';
            if (cAfter == 'd' || cAfter == 'u') {
                WriteArgLocked(cAfter, true, takeArg());
                i += 3;
            } else
                i += 2;
            break;
        }
        default:
            // Not a directive: the "%" stands for itself and the next
            // character is read afresh.
            WriteLocked("%");
            i += 1;
            break;
        }
    }
    WriteLocked("\r\n");
}

void CLogFile::WriteArgLocked(char cDirective, bool bLong, const CLogArg* pArg)
{
    if (!pArg)
        return;
    if (cDirective == 's') {
        if (pArg->m_eKind == CLogArg::TEXT && !pArg->m_bNullText)
            WriteLocked(pArg->m_strText);
        return;
    }
    if (pArg->m_eKind == CLogArg::TEXT)
        return;

    // Numbers of any kind are converted to what the directive asks for, as
    // the matching insertion would write them.
    auto asSigned = [&]() -> long {
        switch (pArg->m_eKind) {
        case CLogArg::SIGNED:
            return static_cast<long>(pArg->m_nSigned);
        case CLogArg::UNSIGNED:
            return static_cast<long>(pArg->m_nUnsigned);
        default:
            return static_cast<long>(pArg->m_dValue);
        }
    };
    auto asUnsigned = [&]() -> unsigned long {
        switch (pArg->m_eKind) {
        case CLogArg::SIGNED:
            return static_cast<unsigned long>(pArg->m_nSigned);
        case CLogArg::UNSIGNED:
            return static_cast<unsigned long>(pArg->m_nUnsigned);
        default:
            return static_cast<unsigned long>(pArg->m_dValue);
        }
    };
    switch (cDirective) {
    case 'd':
        // Without the "l" the value is cut to 32 bits, so "%d" writes 5000000000 as 705032704. A
        // real number loses its fraction: 2.9 gives 2.
        WriteLocked(bLong ? std::to_string(asSigned()) : std::to_string(static_cast<int32_t>(asSigned())));
        break;
    case 'u':
        WriteLocked(bLong ? std::to_string(asUnsigned()) : std::to_string(static_cast<uint32_t>(asUnsigned())));
        break;
    case 'f': {
        // Whole numbers become doubles first, so 3 is written as "3" but 1234567 as "1.23457e+06".
        const double dValue = pArg->m_eKind == CLogArg::REAL     ? pArg->m_dValue
                              : pArg->m_eKind == CLogArg::SIGNED ? static_cast<double>(pArg->m_nSigned)
                                                                 : static_cast<double>(pArg->m_nUnsigned);
        WriteLocked(Printed("%g", dValue));
        break;
    }
    default:
        break;
    }
}

// Destroying the stream closes the file. m_strFileName is kept, because Clear and GetFileName
// still need the path.
void CLogFile::CloseLocked()
{
    m_pStream.reset();
}

// The path is stored before the attempt, so Clear can try it again after a failure. m_pStream is
// set only once the stream is open, which is what lets IsOpen and Reopen test the pointer alone.
std::string CLogFile::OpenLocked(const std::string& strPath, bool bBanner)
{
    CloseLocked();
    m_strFileName = strPath;
    // The trace records user names, addresses and file names: it is made
    // readable by its owner only, as the data files are.
    CreatePrivateFile(strPath);
    // The file is created first because an ofstream would make a missing one with the default
    // permissions. Append mode keeps the old content.
    auto pStream = std::make_unique<std::ofstream>(strPath, std::ios::out | std::ios::app | std::ios::binary);
    if (!pStream->is_open())
        return "Cannot create or open file: '" + strPath + "'";
    m_pStream = std::move(pStream);
    if (bBanner)
        LogLocked(START_BANNER, {});
    return {};
}

void CLogFile::Report(const std::string& strFailure)
{
    if (strFailure.empty())
        return;
    // A copy is called, since SetErrorReporter may replace the member while the reporter runs.
    ErrorReporter reporter;
    {
        std::lock_guard lock(m_mutex);
        reporter = m_errorReporter;
    }
    // Called without the lock, so a box that waits for the user does not hold
    // up the connection threads' trace lines.
    reporter(OPEN_CAPTION, strFailure);
}

// Needs the lock, as it calls m_clock. tm_mon counts from 0 and tm_year from 1900, so 2 and 124
// print as 03 and 2024.
std::string CLogFile::DateText()
{
    const CLocalTime now = ToLocalTime(m_clock());
    return Printed("%02d/%02d/%02d ", now.m_tm.tm_mday, now.m_tm.tm_mon + 1, now.m_tm.tm_year + 1900);
}

// Milliseconds are padded to three digits, so 7 prints as ".007" and the stamps line up.
std::string CLogFile::TimeText()
{
    const CLocalTime now = ToLocalTime(m_clock());
    return Printed("%02d:%02d:%02d.%03d ", now.m_tm.tm_hour, now.m_tm.tm_min, now.m_tm.tm_sec, now.m_nMilliseconds);
}

// ---------------------------------------------------------------------------

void StartTraceLog(CLogFile& log, int32_t nLogLevel, const std::string& strPath)
{
    if (nLogLevel == LOG_NONE)
        return;
    // The level has to be set before the open: the start banner is a LOG_ERROR line and would be
    // dropped at level 0.
    log.SetLevel(nLogLevel);
    log.Open(strPath);
}

// With no file open, both calls write nothing. The lock is released between them, so another
// thread's line can still follow the banner.
void EndTraceLog(CLogFile& log)
{
    log.Log(END_BANNER);
    log.Close();
}
