#pragma once
#include <cstdint>
#include <string>

// Every value of the program's settings, as one record. A default-made record
// holds every value's default; the defaults, the keys, the ranges and the
// help of the values are declared in the settings table (SettingsTable.cpp),
// and nowhere else.
struct CAppSettings
{
    CAppSettings();

    // The configuration page's ten values.
    int32_t m_nPort{};
    int32_t m_nMaxUsers{};
    int32_t m_nTimeout{}; // minutes
    std::string m_strWelcomeMsg;
    std::string m_strGoodbyeMsg;
    bool m_bLaunchOnStartup{};
    bool m_bStartInTray{};
    bool m_bAutoActivate{};
    int32_t m_nLogLevel{};
    std::string m_strAppName;

    // The address filter's mode (the security page).
    bool m_bBlockAll{};
    // The window's placement: kept at all, and the saved one (-1 where none
    // was saved).
    bool m_bSavePosition{};
    int32_t m_nFrameStatus{};
    int32_t m_nFrameTop{};
    int32_t m_nFrameLeft{};
    int32_t m_nFrameBottom{};
    int32_t m_nFrameRight{};
    // The pause before a refused password is answered, in milliseconds.
    int32_t m_nFailedLoginDelay{};
    // How long a connection may stay without a login, in seconds (0: no
    // limit).
    int32_t m_nLoginTimeout{};
    // What one address may do and how fast data may go (the engine's
    // SServerLimits): the ban after failed logins, connections at once from
    // one address, rate caps in KiB/s.
    int32_t m_nAutoBanFailures{};
    int32_t m_nAutoBanWindow{};   // seconds
    int32_t m_nAutoBanDuration{}; // seconds
    int32_t m_nMaxUsersPerAddress{};
    int32_t m_nMaxDownloadKBps{};
    int32_t m_nMaxUploadKBps{};
    int32_t m_nTotalDownloadKBps{};
    int32_t m_nTotalUploadKBps{};

    // Secure and modern FTP; CheckConfiguration tells what they turn on.
    bool m_bExtensions{};
    std::string m_strTlsCertificate;
    std::string m_strTlsKey;
    bool m_bTlsRequireSessionReuse{};
    bool m_bRequireTls{};
    int32_t m_nPassivePortMin{};
    int32_t m_nPassivePortMax{};
    std::string m_strPassiveAddress;
    std::string m_strListenAddresses;
    // Several servers behind a balancer: the balancers' address patterns,
    // whose connections begin with a PROXY header, and whether passive data
    // connections from them do too.
    std::string m_strProxyProtocolFrom;
    bool m_bProxyProtocolOnData{};

    // The headless program's trace file; empty: its installation's place.
    std::string m_strTraceFile;
    // The headless program's ban socket; empty: the one in its data folder.
    std::string m_strControlSocket;
    // The local user the headless program serves files as once it has
    // bound its port and opened its files; empty: the one it is started as.
    std::string m_strRunAsUser;

    bool operator==(const CAppSettings&) const = default;
};
