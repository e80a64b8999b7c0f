#pragma once
#include <string>

// The replies of the extended commands as the tests expect them, written
// apart from the product's texts.
namespace Expected {
inline const std::string UTF8_ON = "200 UTF8 is always on: names are sent and taken as UTF-8 bytes.";
inline const std::string UTF8_STAYS_ON = "504 UTF8 cannot be turned off: names are always UTF-8 bytes.";
inline const std::string OPTION_NOT_UNDERSTOOD = "501 Option not understood.";
inline const std::string EPSV_ALL_OK = "200 EPSV ALL command successful.";
inline const std::string EPSV_ALL_IN_FORCE = "503 Only EPSV may follow EPSV ALL.";
inline const std::string USE_IPV4 = "522 Network protocol not supported, use (1)";
inline const std::string USE_IPV6 = "522 Network protocol not supported, use (2)";
inline const std::string EPRT_OK = "200 EPRT command successful.";
inline const std::string PASV_NEEDS_IPV4 = "502 PASV is for IPv4 connections; use EPSV.";
inline const std::string PORT_NEEDS_IPV4 = "501 PORT is for IPv4 connections; use EPRT.";
inline const std::string PASSIVE_SOCKET_FAILED = "421 Failed to create socket.";
inline const std::string MLST_NOT_FOUND = "550 No such file or directory.";
inline const std::string NOT_A_DIRECTORY = "501 Not a directory: MLSD lists folders, MLST describes files.";
inline const std::string MKD_DENIED = "550 Can't create directory. Permission denied.";
inline const std::string GOODBYE_RFC = "221 Bye";
} // namespace Expected
