#pragma once
#include "platform/TlsContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The control listener's address when none is set: every IPv4 address.
inline constexpr const char* LISTEN_ALL_IPV4 = "0.0.0.0";

// A setting that does not do what it says, and what the server does instead.
struct SConfigurationProblem
{
    std::string m_strSettings; // "TlsKey", "PassivePortMin, PassivePortMax"
    std::string m_strText;

    bool operator==(const SConfigurationProblem&) const = default;
};

// What the settings of secure and modern FTP turn on: everything the server
// needs at its start, already checked.
struct SConfiguration
{
    bool m_bExtensions = false;
    // The certificate and key, loaded; null: AUTH TLS is not offered, for
    // the reason in m_strTlsOff. Share it with every connection.
    std::shared_ptr<const CTlsContext> m_pTlsContext;
    std::string m_strTlsOff;
    // In force as set: with TLS off, RequireTls refuses every login (the
    // password never crosses in the clear); TlsRequireSessionReuse has no
    // effect until TLS is on.
    bool m_bRequireTls = false;
    bool m_bRequireSessionReuse = false;
    // The passive listeners' ports; 0, 0: the system's choice.
    uint16_t m_nPassivePortMin = 0;
    uint16_t m_nPassivePortMax = 0;
    // Announced by PASV to clients outside private networks; empty: none.
    std::string m_strPassiveAddress;
    // What the control listener listens on: "0.0.0.0" (all IPv4) unless set.
    // Empty when none of the addresses set is usable: the server must not
    // start then rather than listen where it was not meant to.
    std::vector<std::string> m_ListenAddresses{LISTEN_ALL_IPV4};
    // Address patterns of the load balancers whose connections must begin
    // with a PROXY header naming the client; empty: none.
    std::vector<std::string> m_ProxyProtocolFrom;
    // The balancers put one before passive data connections too.
    bool m_bProxyProtocolOnData = false;
    std::vector<SConfigurationProblem> m_Problems;

    bool IsTlsOn() const { return m_pTlsContext != nullptr; }
};

// The configuration a connection works with, taken when it connects: a
// change applies to connections made after it.
using ExtensionConfigPtr = std::shared_ptr<const SConfiguration>;
