#include "daemon/PasswordInput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t MAX_PASSWORD_LENGTH = 1024;

volatile std::sig_atomic_t g_bInterrupted = 0;

void OnInterrupt(int)
{
    g_bInterrupted = 1;
}

// While echo is off, Ctrl+C must not end the process with the terminal left
// silent: the signals only interrupt the read, and the terminal is restored
// before the command gives up.
class CQuietTerminal
{
public:
    explicit CQuietTerminal(int hTerminal) : m_hTerminal(hTerminal)
    {
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the read must return
        for (size_t i = 0; i < SIGNAL_COUNT; ++i)
            sigaction(SIGNALS[i], &action, &m_OldActions[i]);
        if (tcgetattr(m_hTerminal, &m_OldMode) == 0) {
            struct termios quiet = m_OldMode;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            m_bRestore = tcsetattr(m_hTerminal, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~CQuietTerminal()
    {
        if (m_bRestore)
            tcsetattr(m_hTerminal, TCSAFLUSH, &m_OldMode);
        for (size_t i = 0; i < SIGNAL_COUNT; ++i)
            sigaction(SIGNALS[i], &m_OldActions[i], nullptr);
    }
    CQuietTerminal(const CQuietTerminal&) = delete;
    CQuietTerminal& operator=(const CQuietTerminal&) = delete;

private:
    static constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static constexpr size_t SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];

    int m_hTerminal;
    struct termios m_OldMode = {};
    bool m_bRestore = false;
    struct sigaction m_OldActions[SIGNAL_COUNT] = {};
};

enum class EReadResult
{
    LINE,
    END,
    INTERRUPTED,
    TOO_LONG,
    FAILED
};

// One line without its CR LF, read byte by byte so nothing after it is
// consumed from a shared standard input.
EReadResult ReadLine(int hInput, std::string& strLine)
{
    strLine.clear();
    // Room for the longest password up front: a growing buffer would leave
    // copies of the first characters behind in freed memory.
    strLine.reserve(MAX_PASSWORD_LENGTH + 1);
    for (;;) {
        char c = 0;
        ssize_t nRead = ::read(hInput, &c, 1);
        if (nRead < 0) {
            if (errno == EINTR && !g_bInterrupted)
                continue;
            return errno == EINTR ? EReadResult::INTERRUPTED : EReadResult::FAILED;
        }
        if (nRead == 0)
            return strLine.empty() ? EReadResult::END : EReadResult::LINE;
        if (c == '\n')
            break;
        if (strLine.size() >= MAX_PASSWORD_LENGTH)
            return EReadResult::TOO_LONG;
        strLine.push_back(c);
    }
    if (!strLine.empty() && strLine.back() == '\r')
        strLine.pop_back();
    return EReadResult::LINE;
}

bool Explain(EReadResult eResult, std::string& strError)
{
    switch (eResult) {
    case EReadResult::LINE:
        return true;
    case EReadResult::END:
        strError = "no password was given on standard input (--no-password makes an account without one)";
        break;
    case EReadResult::INTERRUPTED:
        strError = "interrupted; nothing was changed";
        break;
    case EReadResult::TOO_LONG:
        strError = "the password is longer than 1024 characters";
        break;
    case EReadResult::FAILED:
        strError = std::string("cannot read the password: ") + std::strerror(errno);
        break;
    }
    return false;
}

bool AskOnTerminal(std::string& strPassword, std::string& strError)
{
    std::string strRepeat;
    EReadResult eFirst, eSecond = EReadResult::LINE;
    g_bInterrupted = 0;
    {
        CQuietTerminal quiet(STDIN_FILENO);
        std::fputs("New password: ", stderr);
        std::fflush(stderr);
        eFirst = ReadLine(STDIN_FILENO, strPassword);
        if (eFirst == EReadResult::LINE) {
            std::fputs("Repeat the password: ", stderr);
            std::fflush(stderr);
            eSecond = ReadLine(STDIN_FILENO, strRepeat);
        }
    }
    if (eFirst == EReadResult::INTERRUPTED || eSecond == EReadResult::INTERRUPTED)
        std::fputc('\n', stderr);
    bool bOk = Explain(eFirst, strError) && Explain(eSecond, strError);
    if (bOk && strPassword.empty()) {
        strError = "the password is empty (--no-password makes an account without one)";
        bOk = false;
    }
    if (bOk && strPassword != strRepeat) {
        strError = "the two passwords differ; nothing was changed";
        bOk = false;
    }
    WipeText(strRepeat);
    if (!bOk)
        WipeText(strPassword);
    return bOk;
}

} // namespace

void WipeText(std::string& strText)
{
    if (!strText.empty())
        explicit_bzero(strText.data(), strText.size());
    strText.clear();
}

bool ReadNewPassword(std::string& strPassword, std::string& strError)
{
    if (isatty(STDIN_FILENO))
        return AskOnTerminal(strPassword, strError);
    g_bInterrupted = 0;
    EReadResult eResult = ReadLine(STDIN_FILENO, strPassword);
    if (!Explain(eResult, strError)) {
        WipeText(strPassword);
        return false;
    }
    if (strPassword.empty()) {
        strError = "the password on standard input is empty (--no-password makes an account without one)";
        return false;
    }
    return true;
}
