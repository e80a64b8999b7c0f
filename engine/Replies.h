#pragma once

// Every reply and trace text the engine sends, written once. Texts with
// printf directives are formats.
namespace Reply {
// Connection start and end
inline constexpr const char* GREETING = "220 %s";
inline constexpr const char* GOODBYE = "220 %s";
inline constexpr const char* TOO_MANY_USERS = "421 Too many users are connected, please try again later.";
inline constexpr const char* ADDRESS_REJECTED = "421 Access denied, IP address was rejected by the server.";
inline constexpr const char* TIMED_OUT = "426 Connection timed out, aborting transfer";
// Limits of one address: a ban after failed logins, connections at once.
inline constexpr const char* TOO_MANY_FAILED_LOGINS = "421 Too many failed logins from your address; try again later.";
inline constexpr const char* TOO_MANY_FROM_ADDRESS = "421 Too many connections from your address.";
// The process has no room for one more connection (open files, threads).
inline constexpr const char* NO_RESOURCES = "421 The server cannot take more connections now, please try again later.";
inline constexpr const char* LINE_TOO_LONG = "500 Command line too long.";

// Dispatcher
inline constexpr const char* COMMAND_NOT_UNDERSTOOD = "501 Syntax error: Command not understood.";
inline constexpr const char* INVALID_PARAMETER_COUNT = "501 Syntax error: Invalid number of parameters.";
inline constexpr const char* PLEASE_LOGIN = "530 Please login with USER and PASS.";

// General commands
inline constexpr const char* USER_OK = "331 User name ok, need password.";
inline constexpr const char* LOGIN_WITH_USER_FIRST = "503 Login with USER first.";
inline constexpr const char* LOGIN_INCORRECT = "530 Not logged in, user or password incorrect!";
inline constexpr const char* LOGGED_IN = "230 User successfully logged in.";
inline constexpr const char* HELP_FIRST = "214-The following commands are recognized:";
inline constexpr const char* HELP_LAST = "214 HELP command successful.";
inline constexpr const char* HELP_VERB = "214 %s";
inline constexpr const char* HELP_UNKNOWN = "501 Unknown command %s";
inline constexpr const char* NOOP_OK = "200 OK";
inline constexpr const char* SYSTEM_TYPE = "215 UNIX emulated by Quorix FTP Server.";
inline constexpr const char* TYPE_SET = "200 Type set to %s";
inline constexpr const char* INVALID_PARAMETER = "501 Invalid parameter.";
inline constexpr const char* RESTARTING_AT = "350 Restarting at %lld.";
inline constexpr const char* CURRENT_DIRECTORY = "257 \"%s\" is current directory.";
inline constexpr const char* CWD_OK = "250 CWD command successful. \"%s\" is current directory.";
inline constexpr const char* CWD_DENIED = "550 CWD command failed. \"%s\": Permission denied.";
inline constexpr const char* CWD_NOT_FOUND = "550 CWD command failed. \"%s\": Directory not found.";
inline constexpr const char* PORT_OK = "200 Port command successful.";
inline constexpr const char* PASSIVE_SOCKET_FAILED = "421 Failed to create socket.";
inline constexpr const char* PASSIVE_MODE = "227 Entering Passive Mode (%s,%d,%d).";
inline constexpr const char* ABOR_DATA_CLOSED = "426 Data connection closed.";
inline constexpr const char* ABOR_OK = "226 ABOR command successful.";

// File commands
inline constexpr const char* BAD_SEQUENCE = "503 Bad sequence of commands.";
inline constexpr const char* PERMISSION_DENIED = "550 Permission denied.";
inline constexpr const char* DIRECTORY_NOT_FOUND = "550 Directory not found.";
inline constexpr const char* FILE_NOT_FOUND = "550 File not found.";
inline constexpr const char* FILENAME_INVALID = "550 Filename invalid.";
inline constexpr const char* FILE_SIZE = "213 %llu";
inline constexpr const char* FILE_DELETED = "250 File \"%s\" was deleted successfully.";
inline constexpr const char* FILE_DELETE_FAILED = "450 Internal error deleting the file: \"%s\".";
inline constexpr const char* DIRECTORY_EXISTS = "550 Directory already exists.";
inline constexpr const char* MKD_DENIED = "550 Can't create directory. Permission denied.";
inline constexpr const char* DIRECTORY_CREATED = "250 Directory created successfully.";
inline constexpr const char* DIRECTORY_CREATE_FAILED = "450 Internal error creating the directory.";
inline constexpr const char* DIRECTORY_DELETED = "250 Directory deleted successfully.";
inline constexpr const char* DIRECTORY_NOT_EMPTY = "550 Directory not empty.";
inline constexpr const char* DIRECTORY_DELETE_FAILED = "450 Internal error deleting the directory.";
inline constexpr const char* FILE_RENAME_READY = "350 File exists, ready for destination name.";
inline constexpr const char* DIRECTORY_RENAME_READY = "350 Directory exists, ready for destination name.";
inline constexpr const char* RENAME_SOURCE_NOT_FOUND = "550 File/directory not found.";
inline constexpr const char* FILE_EXISTS = "550 File already exists.";
inline constexpr const char* FILE_RENAMED = "250 File \"%s\" renamed successfully.";
inline constexpr const char* FILE_RENAME_FAILED = "450 Internal error renaming the file: \"%s\".";
inline constexpr const char* DIRECTORY_RENAMED = "250 Directory \"%s\" renamed successfully.";
inline constexpr const char* DIRECTORY_RENAME_FAILED = "450 Internal error renaming the directory: \"%s\".";

// Data channel
inline constexpr const char* OPENING_LIST = "150 Opening ASCII mode data connection for directory list.";
inline constexpr const char* OPENING_FILE = "150 Opening BINARY mode data connection for file transfer.";
inline constexpr const char* CONNECTION_ACCEPTED = "150 Connection accepted";
inline constexpr const char* TRANSFER_COMPLETE = "226 Transfer complete";
inline constexpr const char* TRANSFER_ABORTED = "426 Connection closed; transfer aborted.";
inline constexpr const char* CANT_ACCESS_FILE = "450 Can't access file.";
inline constexpr const char* CANT_ACCESS_FILE_ACTIVE = "450 can't access file.";
inline constexpr const char* CANT_OPEN_DATA = "425 Can't open data connection.";
inline constexpr const char* DATA_SOCKET_FAILED = "421 Failed to create data connection socket.";

// Extended commands (the Extensions setting)
inline constexpr const char* FEAT_FIRST = "211-Extensions supported:";
inline constexpr const char* FEAT_LAST = "211 End";
inline constexpr const char* UTF8_ON = "200 UTF8 is always on: names are sent and taken as UTF-8 bytes.";
inline constexpr const char* UTF8_STAYS_ON = "504 UTF8 cannot be turned off: names are always UTF-8 bytes.";
inline constexpr const char* MLST_OPTIONS = "200 MLST OPTS";
inline constexpr const char* OPTION_NOT_UNDERSTOOD = "501 Option not understood.";
inline constexpr const char* EXTENDED_PASSIVE_MODE = "229 Entering Extended Passive Mode (|||%u|)";
inline constexpr const char* EPSV_ALL_OK = "200 EPSV ALL command successful.";
inline constexpr const char* EPSV_ALL_IN_FORCE = "503 Only EPSV may follow EPSV ALL.";
inline constexpr const char* NETWORK_PROTOCOL_NOT_SUPPORTED = "522 Network protocol not supported, use (%d)";
inline constexpr const char* EPRT_OK = "200 EPRT command successful.";
inline constexpr const char* PASV_NEEDS_IPV4 = "502 PASV is for IPv4 connections; use EPSV.";
inline constexpr const char* PORT_NEEDS_IPV4 = "501 PORT is for IPv4 connections; use EPRT.";
inline constexpr const char* MODIFICATION_TIME = "213 %s";
inline constexpr const char* MLST_FIRST = "250-Listing %s";
inline constexpr const char* MLST_LAST = "250 End";
inline constexpr const char* MLST_NOT_FOUND = "550 No such file or directory.";
inline constexpr const char* NOT_A_DIRECTORY = "501 Not a directory: MLSD lists folders, MLST describes files.";
// The replies of base commands as the RFCs word them, in extended mode.
inline constexpr const char* GOODBYE_RFC = "221 %s";
inline constexpr const char* DIRECTORY_CREATED_RFC = "257 \"%s\" created.";
// TLS: the control connection (AUTH, CCC), the protection of data
// connections (PBSZ, PROT) and the refusals of RequireTls and
// TlsRequireSessionReuse.
inline constexpr const char* AUTH_TLS_OK = "234 AUTH TLS accepted: start the TLS negotiation.";
inline constexpr const char* AUTH_UNSUPPORTED = "504 Security mechanism not supported: use AUTH TLS.";
inline constexpr const char* AUTH_ALREADY_SECURED = "534 The control connection is already secured.";
inline constexpr const char* TLS_NOT_STARTED = "503 %s needs a secured control connection: send AUTH TLS first.";
inline constexpr const char* PBSZ_OK = "200 PBSZ=0";
inline constexpr const char* PBSZ_INVALID = "501 PBSZ takes a decimal number: PBSZ 0.";
inline constexpr const char* PROT_NEEDS_PBSZ = "503 PROT needs PBSZ first: send PBSZ 0.";
inline constexpr const char* PROT_CLEAR = "200 Protection level set to Clear.";
inline constexpr const char* PROT_PRIVATE = "200 Protection level set to Private.";
inline constexpr const char* PROT_NOT_WITH_TLS = "536 PROT %s is not supported with TLS: use PROT C or PROT P.";
inline constexpr const char* PROT_UNKNOWN = "504 Unknown protection level: use PROT C or PROT P.";
inline constexpr const char* CCC_NOT_SECURED = "533 The control connection is not secured.";
inline constexpr const char* CCC_REFUSED = "534 CCC refused: the control connection stays encrypted.";
inline constexpr const char* TLS_REQUIRED = "530 This server requires TLS: send AUTH TLS before USER.";
inline constexpr const char* TLS_REQUIRED_BUT_OFF = "530 Logins are refused: TLS is required but not available.";
inline constexpr const char* DATA_PROTECTION_REQUIRED =
    "521 Data connection cannot be opened with this PROT setting: send PROT P first.";
inline constexpr const char* DATA_TLS_FAILED = "522 TLS negotiation on the data connection failed.";
inline constexpr const char* DATA_TLS_NOT_RESUMED =
    "522 The data connection must resume the TLS session of the control connection.";
} // namespace Reply

namespace TraceText {
// The server's own lines.
inline constexpr const char* STARTED = "FTP Server started on port %u.";
inline constexpr const char* LISTEN_FAILED = "FTP Server failed to listen on port %u: %s.";
inline constexpr const char* LISTEN_FAILED_ON = "FTP Server failed to listen on %s, port %u: %s.";
// Why a port cannot be listened on, beyond the system's own words.
inline constexpr const char* NO_SUCH_PORT = "there is no such port (ports go from 0 to 65535)";
inline constexpr const char* LOW_PORT_HINT = " (ports below 1024 need root or CAP_NET_BIND_SERVICE)";
inline constexpr const char* LISTENING_ON = "FTP Server listening on %s, port %u.";
inline constexpr const char* NO_LISTEN_ADDRESS =
    "FTP Server failed to listen on port %u: no usable address in ListenAddresses.";
inline constexpr const char* CLIENT_CONNECTED = "[%u] Client connected from %s.";
inline constexpr const char* CLIENT_DISCONNECTED = "[%u] Client disconnected from %s.";
// A client a load balancer relays: its own address, then the balancer's.
inline constexpr const char* CLIENT_CONNECTED_THROUGH = "[%u] Client connected from %s through %s.";
inline constexpr const char* SHUTTING_DOWN = "[%u] Shutting down thread...";
inline constexpr const char* THREAD_STOPPED = "[%u] Thread successfully stopped.";
inline constexpr const char* THREAD_NOT_STOPPED = "[%u] Problem while killing thread.";
inline constexpr const char* STOPPED = "FTP Server stopped.";
// The file and the system's reason: "Failed to save /x/users.dat: No space
// left on device."
inline constexpr const char* SAVE_FAILED = "Failed to save %s.";
// Every connection turned away before its greeting, once, with why (with
// the connection's id in front when it has a thread).
inline constexpr const char* REFUSED_CONNECTION = "Refused connection from %s: %s.";
inline constexpr const char* REFUSED_BANNED = "banned after failed logins";
inline constexpr const char* REFUSED_ADDRESS_FULL = "too many connections from its address";
inline constexpr const char* REFUSED_FULL = "too many users";
inline constexpr const char* REFUSED_BY_FILTER = "rejected by the address filter";
inline constexpr const char* REFUSED_NO_RESOURCES = "no room for one more connection";
// The start of a connection from a load balancer (ProxyProtocolFrom), or a
// PROXY header from an address that is none.
inline constexpr const char* PROXY_HEADER_MISSING = "no PROXY header from the balancer within %lld s";
inline constexpr const char* PROXY_HEADER_INVALID = "not a valid PROXY header (%s)";
inline constexpr const char* PROXY_HEADER_CUT = "closed by the balancer within its PROXY header";
inline constexpr const char* PROXY_HEADER_FAILED = "its PROXY header could not be read (%s)";
inline constexpr const char* PROXY_HEADER_UNNAMED = "its PROXY header names no client";
inline constexpr const char* PROXY_HEADER_UNLISTED = "a PROXY header from an address ProxyProtocolFrom does not list";
inline constexpr const char* CLOSED_CONNECTION = "Closed the connection: %s.";
inline constexpr const char* ACCEPT_STARVED =
    "FTP Server cannot accept more connections now: %s; they wait until some close.";
inline constexpr const char* MAX_USERS_BEYOND_LIMIT =
    "MaxUsers %d needs about %llu open files, more than this process may have (%llu): clients beyond about %llu at "
    "once will be refused; raise the limit (LimitNOFILE in the service unit, ulimit -n).";
// Failed logins and the bans they lead to, each one line of the same form
// (fail2ban and grep read them): the user name as given, the client's
// address (the address group in the ban lines), and the reason.
inline constexpr const char* LOGIN_FAILED = "Login failed for user '%s' from %s: %s";
inline constexpr const char* WRONG_PASSWORD = "wrong password";
inline constexpr const char* UNKNOWN_USER = "unknown user";
inline constexpr const char* ACCOUNT_DISABLED = "account disabled";
inline constexpr const char* ADDRESS_BLOCKED = "address blocked";
inline constexpr const char* TLS_REQUIRED = "TLS required";
inline constexpr const char* ADDRESS_BANNED = "Address %s banned for %lld s after %d failed logins";
inline constexpr const char* BAN_ENDED = "Ban of %s ended";
inline constexpr const char* BAN_LIFTED = "Ban of %s lifted";

// A connection's lines: its command lines and replies, and these, each with
// the connection's id in front.
inline constexpr const char* CONNECTION_LINE = "[%u] %s";
inline constexpr const char* REPLY_FAILED = "Could not send reply, disconnected.";
inline constexpr const char* RECEIVE_ERROR = "OnReceive error: %d";
inline constexpr const char* PASSIVE_INTRUDER = "Refused data connection from %s: not the client's address.";
inline constexpr const char* PASSIVE_RELAYED_INTRUDER =
    "Refused data connection from %s through %s: not the client's address.";
inline constexpr const char* PASSIVE_HEADER_REFUSED = "Refused data connection from the balancer %s: %s.";
inline constexpr const char* TLS_ESTABLISHED = "TLS established: %s, %s.";
inline constexpr const char* DATA_TLS_CLOSED_EARLY = "TLS handshake failed: the client closed the data connection";
inline constexpr const char* DATA_TLS_NOT_RESUMED =
    "Refused data connection: its TLS session (%s) does not resume the control connection's";
} // namespace TraceText
