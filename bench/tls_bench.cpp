// Throughput of the TLS layer's file paths on loopback: a server thread
// serves one connection at a time with CTlsSession over a CAsyncSocket on
// its CMessageLoop (as the engine does), a client thread reads or writes
// with OpenSSL as fast as it can. Prints MB/s and the server thread's CPU
// seconds per GiB, beside the same transfer without TLS (sendfile/splice).
//
//   build/bench/bench_tls [--size MiB] [--file PATH]
#include "platform/AsyncSocket.h"
#include "platform/File.h"
#include "platform/MessageLoop.h"
#include "platform/TlsContext.h"
#include "platform/TlsSession.h"
#include "platform/TlsTransport.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Speeds are printed in decimal megabytes but CPU cost per binary GiB, so 1 GiB moved in one
// second shows as 1074 MB/s.
constexpr double MB = 1000.0 * 1000.0;
constexpr double GIB = 1024.0 * 1024.0 * 1024.0;
constexpr uint64_t TURN_BYTES = 16 << 20; // the engine's turn

// Counts the calling thread only, so the two readings that are subtracted from each other must
// both be taken on the loop's thread, as Start and End do.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// What a transfer is measured by.
struct SFigures
{
    // In a download this is also the file offset of the next byte to send.
    uint64_t nBytes = 0;
    // Filled in by Transfer after the client has finished; the connection itself leaves it at 0.
    double dSeconds = 0;
    double dServerCpu = 0;
    std::string strCipher;
};

// The server end of one transfer: a download (TLS or plain sendfile) or an
// upload (TLS or plain splice) driven by the socket's notifications.
class CBenchConnection : public CAsyncSocket
{
public:
    // A null pContext selects the plain transfer. The file and the promise are kept by reference,
    // so both must outlive the connection.
    CBenchConnection(CMessageLoop& loop, const std::shared_ptr<const CTlsContext>& pContext, bool bDownload,
                     CFile& file, uint64_t nEnd, size_t nChunk, std::promise<SFigures>& done)
        : CAsyncSocket(loop),
          m_Transport(*this),
          m_bDownload(bDownload),
          m_File(file),
          m_nEnd(nEnd),
          m_nChunk(nChunk),
          m_Done(done)
    {
        if (pContext)
            m_pTls = std::make_unique<CTlsSession>(pContext, m_Transport, TLS_ROLE_DATA);
    }

    // Must run on the loop's thread, because the CPU reading taken here is the base for the one in
    // End.
    void Start(Handle hSocket)
    {
        m_dCpuStart = ThreadCpuSeconds();
        Attach(hSocket);
        if (!m_bDownload)
            SetDataExpected(true);
        // The first step is taken without waiting for a notification; later ones come from
        // OnReceive and OnSend.
        Step();
    }

protected:
    // Both directions lead to the same step, since a TLS handshake may have to wait for reading or
    // for writing whichever way the file goes.
    void OnReceive(int) override { Step(); }
    void OnSend(int) override { Step(); }
    void OnClose(int) override { End(); }

private:
    void Step()
    {
        if (m_bEnded)
            return;
        // The handshake is resumed on each notification until it is established; the same call
        // then goes straight on to the transfer.
        if (m_pTls && !m_pTls->IsEstablished()) {
            ETlsStatus eStatus = m_pTls->Handshake();
            if (IsTlsWaiting(eStatus))
                return;
            // A failed handshake still goes through End, which fulfils the promise; without that
            // Transfer would wait for ever.
            if (eStatus != TLS_DONE) {
                std::fprintf(stderr, "%s\n", m_pTls->GetErrorText().c_str());
                End();
                return;
            }
            m_Figures.strCipher = m_pTls->GetCipher();
        }
        // Once the data is through, a further notification only continues the closing and must not
        // start another send or read.
        if (m_bShuttingDown) {
            ShutDownStep();
            return;
        }
        m_bDownload ? SendStep() : ReceiveStep();
    }

    void SendStep()
    {
        // The limit is counted from where this turn starts: with 1 MiB chunks sent whole, a turn
        // is 16 chunks. It is tested before each send, so the last chunk may run past it.
        uint64_t nTurnEnd = m_Figures.nBytes + TURN_BYTES;
        while (m_Figures.nBytes < m_nEnd) {
            if (m_Figures.nBytes >= nTurnEnd) {
                // Hands the thread back to the loop with data still unsent; nothing is lost, as
                // nBytes marks where the next step resumes.
                RequestSend();
                return;
            }
            // The last chunk is cut to what is left: 40 KiB in 16 KiB chunks goes out as 16, 16
            // and 8.
            size_t nLength = static_cast<size_t>(std::min<uint64_t>(m_nEnd - m_Figures.nBytes, m_nChunk));
            int64_t nSent = m_pTls ? m_pTls->SendFile(m_File, m_Figures.nBytes, nLength)
                                   : SendFile(m_File.Handle(), m_Figures.nBytes, nLength);
            // The reason is read right after the call, before another one can replace it. TLS
            // keeps it in the session's status, the plain path in the socket's last error.
            bool bWouldBlock = m_pTls ? m_pTls->GetStatus() == TLS_WANT_WRITE : GetLastError() == EWOULDBLOCK;
            if (nSent < 0 && bWouldBlock)
                return;
            // Zero bytes ends the transfer just as an error does; going round again would retry
            // the same offset without progress.
            if (nSent <= 0) {
                End();
                return;
            }
            m_Figures.nBytes += static_cast<uint64_t>(nSent);
        }
        // Set before the first attempt, because ShutDownStep may return to wait for writing and
        // the next Step must then come back to it.
        m_bShuttingDown = true;
        ShutDownStep();
    }

    // An upload has no expected length here: m_nEnd is not consulted, and the client's end of
    // stream finishes it. A turn stops after 16 MiB, when reading would block, or at the end or an
    // error.
    void ReceiveStep()
    {
        uint64_t nTaken = 0;
        while (nTaken < TURN_BYTES) {
            bool bWriteFailed = false;
            int64_t nReceived = m_pTls ? m_pTls->ReceiveToFile(m_File, m_nChunk, &bWriteFailed)
                                       : ReceiveToFile(m_File, m_nChunk, &bWriteFailed);
            if (nReceived > 0) {
                nTaken += static_cast<uint64_t>(nReceived);
                m_Figures.nBytes += static_cast<uint64_t>(nReceived);
                continue;
            }
            bool bWouldBlock = m_pTls ? m_pTls->GetStatus() == TLS_WANT_READ : GetLastError() == EWOULDBLOCK;
            if (nReceived < 0 && bWouldBlock)
                return;
            // Zero is the client's orderly end and is answered with a shutdown; a negative result
            // that is not a mere wait skips that and closes at once.
            m_bShuttingDown = nReceived == 0;
            m_bShuttingDown ? ShutDownStep() : End();
            return;
        }
        // Input the TLS session already holds no longer makes the socket readable, so a
        // notification may not come for it. The posted step picks it up after the loop has had its
        // turn.
        if (m_pTls && m_pTls->HasBufferedInput())
            Loop().Post([this] { Step(); });
    }

    void ShutDownStep()
    {
        if (m_pTls) {
            // Only a blocked write is worth waiting for; every other status, a wait for the
            // client's answer included, goes on to End.
            int nStatus = m_pTls->ShutDown();
            if (nStatus == TLS_WANT_WRITE)
                return;
        }
        End();
    }

    // Can be reached from several paths, but the promise accepts one value and a second set_value
    // would throw, hence the flag. It is set before Close, and the value is handed over last, so
    // the CPU figure includes the closing.
    void End()
    {
        if (m_bEnded)
            return;
        m_bEnded = true;
        Close();
        m_Figures.dServerCpu = ThreadCpuSeconds() - m_dCpuStart;
        m_Done.set_value(m_Figures);
    }

    // Declared before m_pTls, which is built on it: members are destroyed in reverse order, so the
    // session goes first.
    CAsyncSocketTransport m_Transport;
    std::unique_ptr<CTlsSession> m_pTls;
    bool m_bDownload;
    CFile& m_File;
    uint64_t m_nEnd;
    size_t m_nChunk;
    std::promise<SFigures>& m_Done;
    SFigures m_Figures;
    double m_dCpuStart = 0;
    bool m_bShuttingDown = false;
    bool m_bEnded = false;
};

// Port 0 lets the system pick a free one, which getsockname reads back after the bind; nPort is
// returned in host byte order.
int ListenOnLoopback(uint16_t& nPort)
{
    int hListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof address;
    if (::bind(hListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(hListener, 4) != 0 ||
        ::getsockname(hListener, reinterpret_cast<sockaddr*>(&address), &nLength) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    nPort = ntohs(address.sin_port);
    return hListener;
}

// Returns once the kernel has queued the connection on the listener, without waiting for accept,
// so Transfer can connect and then accept on one thread.
int ConnectToLoopback(uint16_t nPort)
{
    int hSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(nPort);
    if (::connect(hSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return hSocket;
}

// The client: reads everything (download) or writes nBytes (upload), with
// OpenSSL when a cipher suite is given, plain otherwise.
void RunClient(int hSocket, const std::string& strSuite, bool bDownload, uint64_t nBytes)
{
    std::vector<char> buffer(1 << 18, 'x');
    SSL_CTX* pContext = nullptr;
    SSL* pSsl = nullptr;
    if (!strSuite.empty()) {
        pContext = SSL_CTX_new(TLS_client_method());
        // TLS 1.3 suite names start with TLS_, while OpenSSL's names for older suites, such as
        // ECDHE-RSA-AES256-GCM-SHA384, do not. OpenSSL sets the two kinds through separate calls,
        // and the version cap keeps a 1.2 suite from being passed over for 1.3.
        bool bTls12 = strSuite.rfind("TLS_", 0) != 0;
        SSL_CTX_set_max_proto_version(pContext, bTls12 ? TLS1_2_VERSION : TLS1_3_VERSION);
        bTls12 ? SSL_CTX_set_cipher_list(pContext, strSuite.c_str())
               : SSL_CTX_set_ciphersuites(pContext, strSuite.c_str());
        pSsl = SSL_new(pContext);
        SSL_set_fd(pSsl, hSocket);
        if (SSL_connect(pSsl) != 1) {
            std::fprintf(stderr, "client handshake failed\n");
            std::exit(1);
        }
    }
    if (bDownload) {
        for (;;) {
            int n = pSsl ? SSL_read(pSsl, buffer.data(), static_cast<int>(buffer.size()))
                         : static_cast<int>(::recv(hSocket, buffer.data(), buffer.size(), 0));
            if (n <= 0)
                break;
        }
    } else {
        for (uint64_t nLeft = nBytes; nLeft > 0;) {
            int nChunk = static_cast<int>(std::min<uint64_t>(nLeft, buffer.size()));
            int n = pSsl ? SSL_write(pSsl, buffer.data(), nChunk)
                         : static_cast<int>(::send(hSocket, buffer.data(), static_cast<size_t>(nChunk), 0));
            if (n <= 0)
                break;
            nLeft -= static_cast<uint64_t>(n);
        }
        // The TLS closing message has to go out before the sending side is shut, and it is what
        // tells the server's session that the stream ended in order.
        if (pSsl)
            SSL_shutdown(pSsl);
        ::shutdown(hSocket, SHUT_WR);
        // Waits for the server to close its side, so the client thread does not end before the
        // server has read to the end of the upload.
        while (pSsl ? SSL_read(pSsl, buffer.data(), 1) > 0 : ::recv(hSocket, buffer.data(), 1, 0) > 0) {
        }
    }
    // Both calls accept null, which is the plain case. SSL_set_fd leaves the socket to its caller,
    // so it is closed separately.
    SSL_free(pSsl);
    SSL_CTX_free(pContext);
    ::close(hSocket);
}

// Shared by every transfer of the run. The loop has a thread of its own, so the server's CPU time
// is not mixed with the client's.
struct SBench
{
    std::shared_ptr<const CTlsContext> pContext;
    std::string strFile;
    uint64_t nSize;
    CMessageLoop loop;
    std::thread loopThread;
};

SFigures Transfer(SBench& bench, const std::string& strSuite, bool bDownload, size_t nChunk)
{
    uint16_t nPort = 0;
    int hListener = ListenOnLoopback(nPort);
    // The connect is evaluated here, before the thread starts, so a connection is already queued
    // for the accept below.
    std::thread client(RunClient, ConnectToLoopback(nPort), strSuite, bDownload, bench.nSize);
    int hAccepted = ::accept4(hListener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(hListener);

    CFile file;
    if (!(bDownload ? file.OpenForReading(bench.strFile) : file.OpenForWriting("/dev/null"))) {
        std::fprintf(stderr, "cannot open %s\n", bench.strFile.c_str());
        std::exit(1);
    }
    std::promise<SFigures> done;
    std::unique_ptr<CBenchConnection> pConnection;
    // The time covers the TLS handshake and the closing, but not the connect or the opening of the
    // file.
    auto start = std::chrono::steady_clock::now();
    // The connection is created and started on the loop's thread. Capturing locals by reference
    // works because this function waits for the result below.
    bench.loop.Post([&] {
        pConnection = std::make_unique<CBenchConnection>(bench.loop, strSuite.empty() ? nullptr : bench.pContext,
                                                         bDownload, file, bench.nSize, nChunk, done);
        pConnection->Start(hAccepted);
    });
    SFigures figures = done.get_future().get();
    // Joined before the clock is read, so a download counts until the client has read the last
    // byte, not just until the server has handed it to the socket.
    client.join();
    figures.dSeconds = Seconds(std::chrono::steady_clock::now() - start);
    // Destroyed on the loop's thread, where End may still be returning after fulfilling the
    // promise. It must be gone before this function returns, since it refers to the locals file
    // and done.
    bench.loop.Send([&] { pConnection.reset(); });
    return figures;
}

// For example, 1 GiB in 0.5 s with 0.25 s of server CPU prints 2147 MB/s and 0.25 s/GiB.
void Report(const char* pDirection, const std::string& strWhat, size_t nChunk, const SFigures& figures)
{
    std::printf("%-8s %-30s chunk %4zu KiB  %7.0f MB/s  server CPU %.2f s/GiB\n", pDirection, strWhat.c_str(),
                nChunk >> 10, static_cast<double>(figures.nBytes) / figures.dSeconds / MB,
                figures.dServerCpu / (static_cast<double>(figures.nBytes) / GIB));
    std::fflush(stdout);
}

// The key is written without a passphrase (-nodes), so it can be loaded unattended.
bool MakeCertificate(const std::string& strFolder)
{
    std::string strCommand = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" +
                             strFolder + "/key.pem' -out '" + strFolder + "/cert.pem' 2>/dev/null";
    return std::system(strCommand.c_str()) == 0;
}

bool MakeFile(const std::string& strPath, uint64_t nSize)
{
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    std::vector<unsigned char> block(1 << 20);
    // Gives varied bytes that are the same on every run: the block starts 0, 187, 119. The file
    // repeats this 1 MiB block.
    for (size_t n = 0; n < block.size(); ++n)
        block[n] = static_cast<unsigned char>((n * 2654435761u) >> 13);
    for (uint64_t nLeft = nSize; nLeft > 0;) {
        size_t nChunk = static_cast<size_t>(std::min<uint64_t>(nLeft, block.size()));
        std::fwrite(block.data(), 1, nChunk, pFile);
        nLeft -= nChunk;
    }
    return std::fclose(pFile) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t nMiB = 1024;
    std::string strFile;
    // Options are read in pairs: an unknown pair is skipped, and a last option without a value is
    // ignored.
    for (int n = 1; n + 1 < argc; n += 2) {
        if (std::strcmp(argv[n], "--size") == 0)
            nMiB = std::strtoull(argv[n + 1], nullptr, 10);
        else if (std::strcmp(argv[n], "--file") == 0)
            strFile = argv[n + 1];
    }
    char folder[] = "/tmp/quorix-tls-bench-XXXXXX";
    if (!::mkdtemp(folder) || !MakeCertificate(folder)) {
        std::fprintf(stderr, "cannot make a certificate with the openssl command\n");
        return 1;
    }
    SBench bench;
    bench.nSize = nMiB << 20;
    // A file named with --file is used as it stands; only the temporary one is created.
    bench.strFile = strFile.empty() ? std::string(folder) + "/data.bin" : strFile;
    if (strFile.empty() && !MakeFile(bench.strFile, bench.nSize))
        return 1;
    std::string strError;
    bench.pContext = CTlsContext::Load(std::string(folder) + "/cert.pem", std::string(folder) + "/key.pem", strError);
    if (!bench.pContext) {
        std::fprintf(stderr, "%s\n", strError.c_str());
        return 1;
    }
    // Started after the last early return, because destroying a std::thread that is still joinable
    // ends the program.
    bench.loopThread = std::thread([&] { bench.loop.Run(); });
    std::printf("%llu MiB each way, file in the page cache, uploads to /dev/null\n",
                static_cast<unsigned long long>(nMiB));

    // Each TLS figure is run right after the plain one it is compared with,
    // so that a machine whose speed drifts compares like with like.
    for (bool bDownload : {true, false}) {
        const char* pDirection = bDownload ? "download" : "upload";
        const char* pPlain = bDownload ? "plain (sendfile)" : "plain (splice)";
        for (const char* pSuite : {"TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256", "TLS_CHACHA20_POLY1305_SHA256",
                                   "ECDHE-RSA-AES256-GCM-SHA384"}) {
            Report(pDirection, pPlain, 1 << 20, Transfer(bench, "", bDownload, 1 << 20));
            SFigures figures = Transfer(bench, pSuite, bDownload, 1 << 20);
            // The cipher shown is the one negotiated, and the chunk shown is the session's own
            // constant, not the 1 MiB passed to Transfer.
            Report(pDirection, figures.strCipher, bDownload ? CTlsSession::WRITE_CHUNK : CTlsSession::READ_CHUNK,
                   figures);
        }
        // Smaller chunks from the file (one SSL_write each) or into it.
        for (size_t nChunk : {size_t{16} << 10, size_t{32} << 10}) {
            SFigures figures = Transfer(bench, "TLS_AES_256_GCM_SHA384", bDownload, nChunk);
            Report(pDirection, figures.strCipher, nChunk, figures);
        }
    }
    // The loop is stopped and its thread joined before bench, which owns both, goes out of scope.
    bench.loop.Quit();
    bench.loopThread.join();
    // Removes the certificate, key and any generated data; a file given with --file is not in this
    // folder unless it was put there.
    std::string strCleanUp = std::string("rm -rf '") + folder + "'";
    return std::system(strCleanUp.c_str()) == 0 ? 0 : 1;
}
