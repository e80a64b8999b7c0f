#include "settings/ConfigurationCheck.h"

#include "platform/AddressText.h"
#include "settings/SettingsTable.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t LOWEST_PORT = 1;
constexpr int32_t HIGHEST_PORT = 65535;
const char LIST_SEPARATORS[] = ", ;\t";

std::string Format(const char* pFormat, const std::string& strFirst, const std::string& strSecond = "")
{
    int nLength = std::snprintf(nullptr, 0, pFormat, strFirst.c_str(), strSecond.c_str());
    std::string strText(static_cast<size_t>(std::max(nLength, 0)) + 1, '\0');
    std::snprintf(strText.data(), strText.size(), pFormat, strFirst.c_str(), strSecond.c_str());
    strText.resize(static_cast<size_t>(std::max(nLength, 0)));
    return strText;
}

std::string Trimmed(const std::string& strText)
{
    size_t nFirst = strText.find_first_not_of(" \t");
    if (nFirst == std::string::npos)
        return std::string();
    return strText.substr(nFirst, strText.find_last_not_of(" \t") - nFirst + 1);
}

const char* Key(SettingField field)
{
    return SettingOf(field).m_szKey;
}

void Report(SConfiguration& configuration, const char* pSettings, std::string strText)
{
    configuration.m_Problems.push_back({pSettings, std::move(strText)});
}

void CheckTls(const CAppSettings& settings, SConfiguration& configuration)
{
    const std::string strCertificate = Trimmed(settings.m_strTlsCertificate);
    const std::string strKey = Trimmed(settings.m_strTlsKey);
    if (strCertificate.empty() && strKey.empty()) {
        configuration.m_strTlsOff = "TlsCertificate and TlsKey are not set";
        return;
    }
    if (strCertificate.empty() || strKey.empty()) {
        const char* pCertificate = Key(&CAppSettings::m_strTlsCertificate);
        const char* pKey = Key(&CAppSettings::m_strTlsKey);
        const char* pMissing = strCertificate.empty() ? pCertificate : pKey;
        const char* pSet = strCertificate.empty() ? pKey : pCertificate;
        configuration.m_strTlsOff = Format("%s is not set (%s is)", pMissing, pSet);
        Report(configuration, pMissing, configuration.m_strTlsOff + ": TLS is off");
        return;
    }
    std::string strError;
    bool bKeyFailed = false;
    std::shared_ptr<const CTlsContext> pContext = CTlsContext::Load(strCertificate, strKey, strError, &bKeyFailed);
    if (!pContext) {
        configuration.m_strTlsOff = strError;
        Report(configuration, Key(bKeyFailed ? &CAppSettings::m_strTlsKey : &CAppSettings::m_strTlsCertificate),
               strError + ": TLS is off");
        return;
    }
    const STlsCertificateInfo& certificate = pContext->GetCertificateInfo();
    if (certificate.m_bExpired)
        Report(configuration, Key(&CAppSettings::m_strTlsCertificate),
               Format("the certificate in %s expired on %s: clients that check it refuse to connect", strCertificate,
                      certificate.m_strNotAfter));
    configuration.m_pTlsContext = std::move(pContext);
}

bool ReadPort(int32_t nValue, uint16_t& nPort)
{
    if (nValue < LOWEST_PORT || nValue > HIGHEST_PORT)
        return false;
    nPort = static_cast<uint16_t>(nValue);
    return true;
}

void CheckPassivePorts(const CAppSettings& settings, SConfiguration& configuration)
{
    const int32_t nMin = settings.m_nPassivePortMin, nMax = settings.m_nPassivePortMax;
    if (nMin == 0 && nMax == 0)
        return;
    const std::string strRange = std::to_string(nMin) + "-" + std::to_string(nMax);
    const char* pSettings = "PassivePortMin, PassivePortMax";
    uint16_t nLow = 0, nHigh = 0;
    if (nMin == 0 || nMax == 0)
        Report(configuration, pSettings,
               Format("%s sets only one end of the range: set both, or neither; the system chooses passive ports",
                      strRange));
    else if (!ReadPort(nMin, nLow) || !ReadPort(nMax, nHigh))
        Report(configuration, pSettings,
               Format("%s is not a range of ports (1 to 65535): the system chooses passive ports", strRange));
    else if (nLow > nHigh)
        Report(configuration, pSettings,
               Format("%s is inverted (the lower port comes first): the system chooses passive ports", strRange));
    else {
        configuration.m_nPassivePortMin = nLow;
        configuration.m_nPassivePortMax = nHigh;
    }
}

// An address a client can connect to: not "any", not broadcast, not
// multicast.
bool IsReachableIPv4(const std::string& strAddress)
{
    if (IsUnspecifiedAddress(strAddress) || strAddress == "255.255.255.255")
        return false;
    int nFirstPart = std::atoi(strAddress.c_str());
    return nFirstPart < 224 || nFirstPart > 239;
}

void CheckPassiveAddress(const CAppSettings& settings, SConfiguration& configuration)
{
    const std::string strAddress = Trimmed(settings.m_strPassiveAddress);
    if (strAddress.empty())
        return;
    if (!IsIPv4Address(strAddress))
        Report(configuration, Key(&CAppSettings::m_strPassiveAddress),
               Format("'%s' is not an IPv4 address: PASV announces the local address", strAddress));
    else if (!IsReachableIPv4(strAddress))
        Report(configuration, Key(&CAppSettings::m_strPassiveAddress),
               Format("%s is no address a client can connect to: PASV announces the local address", strAddress));
    else
        configuration.m_strPassiveAddress = strAddress;
}

void CheckListenAddresses(const CAppSettings& settings, SConfiguration& configuration)
{
    std::vector<std::string> entries = SplitList(settings.m_strListenAddresses);
    if (entries.empty())
        return; // the default stays: every IPv4 address
    configuration.m_ListenAddresses.clear();
    for (std::string strEntry : entries) {
        // "[::1]" as in a URL is "::1".
        if (strEntry.size() > 2 && strEntry.front() == '[' && strEntry.back() == ']')
            strEntry = strEntry.substr(1, strEntry.size() - 2);
        if (!IsIPv4Address(strEntry) && !IsIPv6Address(strEntry)) {
            Report(configuration, Key(&CAppSettings::m_strListenAddresses),
                   Format("'%s' is not an IPv4 or IPv6 address: it is left out", strEntry));
            continue;
        }
        std::vector<std::string>& addresses = configuration.m_ListenAddresses;
        if (std::find(addresses.begin(), addresses.end(), strEntry) == addresses.end())
            addresses.push_back(strEntry);
    }
    if (configuration.m_ListenAddresses.empty())
        Report(configuration, Key(&CAppSettings::m_strListenAddresses),
               "no address is left to listen on: the server does not start until this is corrected");
}

// The patterns were checked when the settings were read.
void CheckProxyProtocol(const CAppSettings& settings, SConfiguration& configuration)
{
    configuration.m_ProxyProtocolFrom = SplitList(settings.m_strProxyProtocolFrom);
    configuration.m_bProxyProtocolOnData = settings.m_bProxyProtocolOnData;
    if (settings.m_bProxyProtocolOnData && configuration.m_ProxyProtocolFrom.empty())
        Report(configuration, Key(&CAppSettings::m_bProxyProtocolOnData),
               "ProxyProtocolOnData=1 while ProxyProtocolFrom is empty: no connection has a PROXY header");
}

void CheckRequirements(const CAppSettings& settings, SConfiguration& configuration)
{
    configuration.m_bRequireTls = settings.m_bRequireTls;
    configuration.m_bRequireSessionReuse = settings.m_bTlsRequireSessionReuse;
    if (settings.m_bRequireTls && !configuration.IsTlsOn())
        Report(configuration, Key(&CAppSettings::m_bRequireTls),
               "RequireTls=1 while TLS is off: every login is refused");
}

std::string YesNo(bool bValue)
{
    return bValue ? "yes" : "no";
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string strText;
    for (const std::string& strItem : items)
        strText += (strText.empty() ? "" : ", ") + strItem;
    return strText;
}

std::string ListenerLine(const SConfiguration& configuration, int32_t nPort)
{
    return "Listening on (ListenAddresses): " + DescribeListenAddresses(configuration.m_ListenAddresses) + ", port " +
           std::to_string(nPort);
}

} // namespace

std::string DescribeTls(const SConfiguration& configuration)
{
    if (!configuration.IsTlsOn())
        return "TLS (AUTH TLS): off: " + configuration.m_strTlsOff;
    const STlsCertificateInfo& certificate = configuration.m_pTlsContext->GetCertificateInfo();
    std::string strLine = "TLS (AUTH TLS): on, TLS 1.2 and 1.3; certificate " + certificate.m_strSubject;
    strLine += certificate.m_bSelfSigned ? " (self-signed)" : ", issued by " + certificate.m_strIssuer;
    return strLine + ", valid until " + certificate.m_strNotAfter;
}

namespace {

std::string SessionReuseLine(const SConfiguration& configuration)
{
    std::string strValue = YesNo(configuration.m_bRequireSessionReuse);
    if (configuration.m_bRequireSessionReuse && !configuration.IsTlsOn())
        strValue += ", once TLS is on";
    return "Data connections must resume the control connection's TLS session (TlsRequireSessionReuse): " + strValue;
}

std::string PassivePortsLine(const SConfiguration& configuration)
{
    return "Passive ports (PassivePortMin, PassivePortMax): " +
           DescribePassivePorts(configuration.m_nPassivePortMin, configuration.m_nPassivePortMax);
}

std::string PassiveAddressLine(const SConfiguration& configuration)
{
    return "Address in PASV replies (PassiveAddress): " +
           (configuration.m_strPassiveAddress.empty()
                ? std::string("the control connection's local address")
                : configuration.m_strPassiveAddress +
                      " to clients outside private networks, the local address to the others");
}

std::string ProxyProtocolLine(const SConfiguration& configuration)
{
    if (configuration.m_ProxyProtocolFrom.empty())
        return "PROXY header from balancers (ProxyProtocolFrom): none, every address is the client's own";
    return "PROXY header from balancers (ProxyProtocolFrom): " + Joined(configuration.m_ProxyProtocolFrom) +
           (configuration.m_bProxyProtocolOnData ? ", on passive data connections too (ProxyProtocolOnData)"
                                                 : ", not on data connections");
}

} // namespace

std::vector<std::string> SplitList(const std::string& strList)
{
    std::vector<std::string> items;
    size_t nStart = strList.find_first_not_of(LIST_SEPARATORS);
    while (nStart != std::string::npos) {
        size_t nEnd = strList.find_first_of(LIST_SEPARATORS, nStart);
        items.push_back(strList.substr(nStart, nEnd - nStart));
        nStart = nEnd == std::string::npos ? nEnd : strList.find_first_not_of(LIST_SEPARATORS, nEnd);
    }
    return items;
}

std::string DescribeListenAddresses(const std::vector<std::string>& addresses)
{
    if (addresses.empty())
        return "no address";
    if (addresses == std::vector<std::string>{LISTEN_ALL_IPV4})
        return "all IPv4 addresses";
    return Joined(addresses);
}

std::string DescribePassivePorts(uint16_t nMin, uint16_t nMax)
{
    if (nMin == 0)
        return "chosen by the system";
    const int nCount = nMax - nMin + 1;
    return std::to_string(nMin) + "-" + std::to_string(nMax) + " (" + std::to_string(nCount) +
           (nCount == 1 ? " port)" : " ports)");
}

SConfiguration CheckConfiguration(const CAppSettings& settings)
{
    SConfiguration configuration;
    configuration.m_bExtensions = settings.m_bExtensions;
    CheckListenAddresses(settings, configuration);
    CheckTls(settings, configuration);
    CheckRequirements(settings, configuration);
    CheckPassivePorts(settings, configuration);
    CheckPassiveAddress(settings, configuration);
    CheckProxyProtocol(settings, configuration);
    return configuration;
}

std::vector<std::string> DescribeConfiguration(const SConfiguration& configuration, int32_t nPort)
{
    std::vector<std::string> lines{
        ListenerLine(configuration, nPort),
        "Extended commands (Extensions): " + std::string(configuration.m_bExtensions ? "on" : "off"),
        DescribeTls(configuration),
        "TLS required before login and for data (RequireTls): " + YesNo(configuration.m_bRequireTls),
        SessionReuseLine(configuration),
        PassivePortsLine(configuration),
        PassiveAddressLine(configuration),
        ProxyProtocolLine(configuration),
    };
    return lines;
}
