#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

// The longest path a local socket can be bound at (the system's limit).
size_t LongestLocalSocketPath();

// A local (Unix domain) stream socket at a path, for requests of one line
// from administration commands on the same machine. The socket file is
// mode 0600: only its owner (the user the server runs as) and root can
// connect. Each request is read and answered with bounded waits; one at a
// time.
class CLocalListener
{
public:
    // Takes a request line (without its line end) and gives the whole reply.
    using Handler = std::function<std::string(const std::string&)>;

    CLocalListener() = default;
    ~CLocalListener();
    CLocalListener(const CLocalListener&) = delete;
    CLocalListener& operator=(const CLocalListener&) = delete;

    // Binds the path and answers on a thread of its own. A socket left by a
    // server that is gone is replaced; one that answers, or a file of
    // another kind, is not. FALSE with the reason.
    bool Start(const std::string& strPath, Handler handler, std::string& strError);
    // Stops answering and removes the socket file.
    void Stop();

private:
    void Serve();
    void Answer(int hClient);

    std::string m_strPath;
    Handler m_Handler;
    int m_hListener = -1;
    int m_hWake[2] = {-1, -1};
    std::thread m_Thread;
};

// Sends one request line to the socket at the path and reads the reply to
// its end, each within the timeout. FALSE with the reason (in words, with
// errno's text) when nothing answers.
bool SendLocalRequest(const std::string& strPath, const std::string& strRequest, std::string& strReply,
                      std::string& strError, std::chrono::milliseconds timeout = std::chrono::seconds(5));
