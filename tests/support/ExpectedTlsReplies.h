#pragma once
#include <string>

// The replies of TLS as the tests expect them, apart from the product's
// texts (see ExpectedReplies.h).
namespace Expected {
inline const std::string AUTH_TLS_OK = "234 AUTH TLS accepted: start the TLS negotiation.";
inline const std::string AUTH_UNSUPPORTED = "504 Security mechanism not supported: use AUTH TLS.";
inline const std::string AUTH_ALREADY_SECURED = "534 The control connection is already secured.";
inline const std::string PBSZ_NOT_SECURED = "503 PBSZ needs a secured control connection: send AUTH TLS first.";
inline const std::string PROT_NOT_SECURED = "503 PROT needs a secured control connection: send AUTH TLS first.";
inline const std::string PBSZ_OK = "200 PBSZ=0";
inline const std::string PBSZ_INVALID = "501 PBSZ takes a decimal number: PBSZ 0.";
inline const std::string PROT_NEEDS_PBSZ = "503 PROT needs PBSZ first: send PBSZ 0.";
inline const std::string PROT_CLEAR = "200 Protection level set to Clear.";
inline const std::string PROT_PRIVATE = "200 Protection level set to Private.";
inline const std::string PROT_S_WITH_TLS = "536 PROT S is not supported with TLS: use PROT C or PROT P.";
inline const std::string PROT_E_WITH_TLS = "536 PROT E is not supported with TLS: use PROT C or PROT P.";
inline const std::string PROT_UNKNOWN = "504 Unknown protection level: use PROT C or PROT P.";
inline const std::string CCC_NOT_SECURED = "533 The control connection is not secured.";
inline const std::string CCC_REFUSED = "534 CCC refused: the control connection stays encrypted.";
inline const std::string TLS_REQUIRED = "530 This server requires TLS: send AUTH TLS before USER.";
inline const std::string TLS_REQUIRED_BUT_OFF = "530 Logins are refused: TLS is required but not available.";
inline const std::string DATA_PROTECTION_REQUIRED =
    "521 Data connection cannot be opened with this PROT setting: send PROT P first.";
inline const std::string DATA_TLS_FAILED = "522 TLS negotiation on the data connection failed.";
inline const std::string DATA_TLS_NOT_RESUMED =
    "522 The data connection must resume the TLS session of the control connection.";
} // namespace Expected
