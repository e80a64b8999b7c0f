#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A blocking TCP client for tests: connects to a loopback address (optionally
// from a chosen loopback source address), sends raw bytes and reads CR LF
// replies, every wait bounded by a timeout.
class CLineClient
{
public:
    explicit CLineClient(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~CLineClient();
    CLineClient(const CLineClient&) = delete;
    CLineClient& operator=(const CLineClient&) = delete;

    bool Connect(uint16_t nPort, const std::string& strHost = "127.0.0.1", const std::string& strSource = "");
    void Close();
    bool SendRaw(const std::string& strBytes);
    bool SendLine(const std::string& strLine) { return SendRaw(strLine + "\r\n"); }

    // The next line without its CR LF; nullopt on timeout or close.
    std::optional<std::string> ReadLine();
    // A whole reply: for "ddd-" multi-line replies, every line up to "ddd ".
    std::optional<std::string> ReadReply();
    // Sends a line and returns the reply.
    std::optional<std::string> Command(const std::string& strLine);

    // TRUE when the server closed the connection within the timeout (no
    // further bytes arrive, read returns 0 or reset).
    bool WaitClosed();
    // TRUE when no byte arrives within the given time.
    bool NothingWithin(std::chrono::milliseconds wait);

    int Handle() const { return m_hSocket; }
    uint16_t LocalPort() const;

private:
    bool Fill(std::chrono::milliseconds wait);

    int m_hSocket = -1;
    std::chrono::milliseconds m_Timeout;
    std::string m_strBuffer;
};

// Cuts the first CR LF terminated line off the buffer; nullopt when it
// holds none yet.
std::optional<std::string> TakeLine(std::string& strBuffer);
// A whole reply from lines read one at a time: for "ddd-" multi-line
// replies, every line up to "ddd ".
std::optional<std::string> ReadReplyLines(const std::function<std::optional<std::string>()>& readLine);
