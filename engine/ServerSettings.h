#pragma once
#include <cstdint>
#include <string>

// The defaults of the server-wide settings, each written here once: the
// engine starts with them, and the settings store reads a missing value as
// them.
inline constexpr uint32_t DEFAULT_PORT = 21;
inline constexpr int32_t DEFAULT_MAX_USERS = 10;
inline constexpr int32_t DEFAULT_TIMEOUT_MINUTES = 5;
inline constexpr const char* DEFAULT_WELCOME_MSG = "Welcome to Quorix FTP Server";
inline constexpr const char* DEFAULT_GOODBYE_MSG = "Bye";
// How long a refused PASS waits for its reply.
inline constexpr int32_t DEFAULT_FAILED_LOGIN_DELAY_MS = 1000;
// How long a connection may stay without a login (0: as long as it likes).
inline constexpr int32_t DEFAULT_LOGIN_TIMEOUT_SECONDS = 60;
// Failed logins from one address within the window (seconds) that ban it
// for the duration (seconds).
inline constexpr int32_t DEFAULT_AUTO_BAN_FAILURES = 10;
inline constexpr int32_t DEFAULT_AUTO_BAN_WINDOW_S = 300;
inline constexpr int32_t DEFAULT_AUTO_BAN_DURATION_S = 900;

// What one address may do and how fast data may go: the automatic ban
// after failed logins (0 failures: none), connections at once from one
// address (0: only MaxUsers), and rate caps in KiB/s per connection and
// over all connections (0: none).
struct SServerLimits
{
    int32_t m_nAutoBanFailures = DEFAULT_AUTO_BAN_FAILURES;
    int32_t m_nAutoBanWindow = DEFAULT_AUTO_BAN_WINDOW_S;
    int32_t m_nAutoBanDuration = DEFAULT_AUTO_BAN_DURATION_S;
    int32_t m_nMaxUsersPerAddress = 0;
    int32_t m_nMaxDownloadKBps = 0;
    int32_t m_nMaxUploadKBps = 0;
    int32_t m_nTotalDownloadKBps = 0;
    int32_t m_nTotalUploadKBps = 0;

    bool operator==(const SServerLimits&) const = default;
};

// The server-wide settings the engine holds, as one record; the window and
// the headless program hand it over in one call (CServerEngine::ApplySettings).
struct ServerSettings
{
    uint32_t m_nPort = DEFAULT_PORT;
    int32_t m_nMaxUsers = DEFAULT_MAX_USERS;
    int32_t m_nTimeout = DEFAULT_TIMEOUT_MINUTES;
    std::string m_strWelcomeMsg = DEFAULT_WELCOME_MSG;
    std::string m_strGoodbyeMsg = DEFAULT_GOODBYE_MSG;
    bool m_bBlockAll = false;
    // 0: no statistics tick.
    uint32_t m_nStatisticsInterval = 0;
    int32_t m_nFailedLoginDelay = DEFAULT_FAILED_LOGIN_DELAY_MS;
    int32_t m_nLoginTimeout = DEFAULT_LOGIN_TIMEOUT_SECONDS;
    SServerLimits m_Limits;

    bool operator==(const ServerSettings&) const = default;
};
