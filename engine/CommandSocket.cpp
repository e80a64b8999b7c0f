#include "engine/CommandSocket.h"

#include "engine/ConnectThread.h"
#include "engine/FormatText.h"
#include "engine/Replies.h"
#include "engine/ServerEngine.h"
#include "engine/TransferSocket.h"
#include "common/AsciiText.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

constexpr size_t RECEIVE_CHUNK = 4096;
// A line longer than this without CR LF is refused: without a bound one
// client could fill the server's memory.
constexpr size_t MAX_LINE_LENGTH = 65536;
const std::string LINE_END = "\r\n";

} // namespace

CCommandSocket::CCommandSocket(CMessageLoop& loop) : CAsyncSocket(loop) {}

CCommandSocket::~CCommandSocket()
{
    ReleaseDataSocket();
}

uint32_t CCommandSocket::ThreadId() const
{
    return m_pThread ? m_pThread->ThreadId() : 0;
}

void CCommandSocket::TraceLine(const std::string& strText, int nType)
{
    m_pThread->m_pEngine->Trace(nType, TraceText::CONNECTION_LINE, ThreadId(), strText.c_str());
}

void CCommandSocket::CloseAndQuit()
{
    Close();
    m_pThread->PostControl(CONTROL_QUIT);
}

void CCommandSocket::OnReceive(int /*nError*/)
{
    char buffer[RECEIVE_CHUNK];
    int64_t nReceived = Receive(buffer, sizeof buffer);
    if (nReceived > 0) {
        m_pThread->NoteBytesReceived(nReceived);
        // A NUL ends the text taken from this chunk.
        size_t nText = strnlen(buffer, static_cast<size_t>(nReceived));
        m_strReceiveBuffer.append(buffer, nText);
        AssembleLines();
    } else if (nReceived == 0) {
        CloseAndQuit();
    } else if (GetLastError() != EWOULDBLOCK) {
        // A broken connection ends like a client close, but leaves a trace.
        m_pThread->m_pEngine->Trace(TRACE_ERROR, TraceText::RECEIVE_ERROR, ThreadId(), GetLastError());
        CloseAndQuit();
    }
}

// A reset or another failure shows here as a close with an error (the
// socket layer's peek is the receive that failed); it is traced like a
// failed receive and ends the connection the same way.
void CCommandSocket::OnClose(int nError)
{
    if (nError != 0)
        m_pThread->m_pEngine->Trace(TRACE_ERROR, TraceText::RECEIVE_ERROR, ThreadId(), nError);
    CloseAndQuit();
}

// Throws away the rest of an over-long line up to and including its CR LF.
// TRUE when the end of that line was found.
bool CCommandSocket::DiscardLongLine()
{
    size_t nEnd = m_strReceiveBuffer.find(LINE_END);
    if (nEnd == std::string::npos) {
        // Keep a trailing CR: its LF may come with the next chunk.
        bool bTrailingCR = !m_strReceiveBuffer.empty() && m_strReceiveBuffer.back() == '\r';
        m_strReceiveBuffer.assign(bTrailingCR ? "\r" : "");
        return false;
    }
    m_strReceiveBuffer.erase(0, nEnd + LINE_END.size());
    m_bDiscardingLine = false;
    return true;
}

void CCommandSocket::AssembleLines()
{
    while (!m_strReceiveBuffer.empty() && IsOpen()) {
        if (m_bDiscardingLine && !DiscardLongLine())
            return;
        size_t nEnd = m_strReceiveBuffer.find(LINE_END);
        if (nEnd == std::string::npos) {
            if (m_strReceiveBuffer.size() > MAX_LINE_LENGTH) {
                SendReply(Reply::LINE_TOO_LONG);
                m_bDiscardingLine = true;
                continue;
            }
            return;
        }
        if (nEnd > MAX_LINE_LENGTH) {
            SendReply(Reply::LINE_TOO_LONG);
            m_strReceiveBuffer.erase(0, nEnd + LINE_END.size());
            continue;
        }
        std::string strLine = m_strReceiveBuffer.substr(0, nEnd);
        m_strReceiveBuffer.erase(0, nEnd + LINE_END.size());
        if (!strLine.empty()) {
            m_CommandQueue.push_back(std::move(strLine));
            ProcessCommand();
        }
    }
}

bool CCommandSocket::GetCommand(std::string& strVerb, std::string& strArgument)
{
    if (m_CommandQueue.empty())
        return false;
    std::string strLine = std::move(m_CommandQueue.front());
    m_CommandQueue.pop_front();

    size_t nSpace = strLine.find(' ');
    if (nSpace == std::string::npos) {
        TraceLine(strLine, TRACE_COMMAND);
        strVerb = strLine;
        strArgument.clear();
    } else {
        std::string strUpper = UpperCaseAscii(strLine);
        if (strUpper.compare(0, 5, "PASS ") == 0) {
            // The password never reaches the trace: one star per character.
            strUpper.replace(5, std::string::npos, strUpper.size() - 5, '*');
            TraceLine(strUpper, TRACE_COMMAND);
        } else {
            TraceLine(strLine, TRACE_COMMAND);
        }
        strVerb = strLine.substr(0, nSpace);
        strArgument = strLine.substr(nSpace + 1);
    }
    if (strVerb.empty())
        return false;
    strVerb = UpperCaseAscii(strVerb);
    if (strVerb.size() >= 4 && strVerb.compare(strVerb.size() - 4, 4, "ABOR") == 0)
        strVerb = "ABOR";
    return true;
}

bool CCommandSocket::SendReply(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::string strText = FormatTextV(pFormat, args);
    va_end(args);
    return Deliver(strText);
}

bool CCommandSocket::Deliver(const std::string& strText)
{
    if (IsDisconnected()) {
        TraceLine(TraceText::REPLY_FAILED, TRACE_REPLY);
        CloseAndQuit();
        return false;
    }
    std::string strWire = strText + LINE_END;
    if (!SendAll(strWire.data(), strWire.size())) {
        Close();
        TraceLine(TraceText::REPLY_FAILED, TRACE_REPLY);
        m_pThread->PostControl(CONTROL_QUIT);
        return false;
    }
    TraceLine(strText, TRACE_REPLY);
    m_pThread->NoteBytesSent(static_cast<int64_t>(strWire.size()));
    return true;
}

bool CCommandSocket::IsDisconnected()
{
    if (!IsOpen())
        return true;
    if (PollReadable() != 1)
        return false;
    int nPeek = PeekByte();
    if (nPeek == 1)
        return false;
    if (nPeek == 0)
        return true;
    int nError = GetLastError();
    return nError == ENETRESET || nError == ECONNABORTED || nError == ECONNRESET || nError == EINVAL;
}
