#pragma once
#include <cstdint>
#include <string>

// The settings of secure and modern FTP, in the same section ("Settings")
// as the others. Every default leaves the server as it is without them.
inline constexpr const char* SETTINGS_EXTENSIONS = "Extensions";
inline constexpr const char* SETTINGS_TLS_CERTIFICATE = "TlsCertificate";
inline constexpr const char* SETTINGS_TLS_KEY = "TlsKey";
inline constexpr const char* SETTINGS_TLS_REQUIRE_SESSION_REUSE = "TlsRequireSessionReuse";
inline constexpr const char* SETTINGS_REQUIRE_TLS = "RequireTls";
inline constexpr const char* SETTINGS_PASSIVE_PORT_MIN = "PassivePortMin";
inline constexpr const char* SETTINGS_PASSIVE_PORT_MAX = "PassivePortMax";
inline constexpr const char* SETTINGS_PASSIVE_ADDRESS = "PassiveAddress";
inline constexpr const char* SETTINGS_LISTEN_ADDRESSES = "ListenAddresses";

// As stored; CheckConfiguration (shell/ConfigurationCheck.h) tells what
// they turn on. The program reads these but never writes them.
struct CExtensionSettings
{
    // 1: the extended commands are understood and listed by HELP and FEAT.
    bool m_bExtensions = false;
    // PEM files; with both set and usable, AUTH TLS is offered.
    std::string m_strTlsCertificate;
    std::string m_strTlsKey;
    // 1: a data connection's TLS session must resume the control
    // connection's.
    bool m_bTlsRequireSessionReuse = false;
    // 1: USER before AUTH TLS, and data connections without PROT P, are
    // refused.
    bool m_bRequireTls = false;
    // The passive listeners' port range; 0, 0: the system's choice.
    int32_t m_nPassivePortMin = 0;
    int32_t m_nPassivePortMax = 0;
    // The IPv4 address PASV announces to clients outside private networks;
    // empty: the control connection's local address.
    std::string m_strPassiveAddress;
    // Addresses the control listener listens on, separated by commas or
    // spaces ("::" all IPv6); empty: all IPv4 addresses.
    std::string m_strListenAddresses;

    bool operator==(const CExtensionSettings&) const = default;
};
