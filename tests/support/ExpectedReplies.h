#pragma once
#include <string>

// The server's replies as the tests expect them, written here once for all
// tests and apart from the product's own texts, so that the tests stay an
// independent check of every wording.
namespace Expected {
// Connection start and end
inline const std::string WELCOME = "220 Welcome to Quorix FTP Server";
inline const std::string GOODBYE = "220 Bye";
inline const std::string TOO_MANY_USERS = "421 Too many users are connected, please try again later.";
inline const std::string ADDRESS_REJECTED = "421 Access denied, IP address was rejected by the server.";
inline const std::string TIMED_OUT = "426 Connection timed out, aborting transfer";
inline const std::string TOO_MANY_FAILED_LOGINS = "421 Too many failed logins from your address; try again later.";
inline const std::string TOO_MANY_FROM_ADDRESS = "421 Too many connections from your address.";
inline const std::string LINE_TOO_LONG = "500 Command line too long.";

// Dispatcher and login
inline const std::string NOT_UNDERSTOOD = "501 Syntax error: Command not understood.";
inline const std::string PARAMETER_COUNT = "501 Syntax error: Invalid number of parameters.";
inline const std::string PLEASE_LOGIN = "530 Please login with USER and PASS.";
inline const std::string USER_OK = "331 User name ok, need password.";
inline const std::string LOGGED_IN = "230 User successfully logged in.";
inline const std::string LOGIN_INCORRECT = "530 Not logged in, user or password incorrect!";

// General commands
inline const std::string NOOP_OK = "200 OK";
inline const std::string INVALID_PARAMETER = "501 Invalid parameter.";
inline const std::string PORT_OK = "200 Port command successful.";
inline const std::string ABOR_DATA_CLOSED = "426 Data connection closed.";
inline const std::string ABOR_OK = "226 ABOR command successful.";

// File commands
inline const std::string BAD_SEQUENCE = "503 Bad sequence of commands.";
inline const std::string PERMISSION_DENIED = "550 Permission denied.";
inline const std::string DIRECTORY_NOT_FOUND = "550 Directory not found.";
inline const std::string FILE_NOT_FOUND = "550 File not found.";
inline const std::string FILENAME_INVALID = "550 Filename invalid.";
inline const std::string DIRECTORY_EXISTS = "550 Directory already exists.";
inline const std::string DIRECTORY_CREATED = "250 Directory created successfully.";
inline const std::string DIRECTORY_CREATE_FAILED = "450 Internal error creating the directory.";
inline const std::string DIRECTORY_DELETED = "250 Directory deleted successfully.";
inline const std::string FILE_RENAME_READY = "350 File exists, ready for destination name.";
inline const std::string DIRECTORY_RENAME_READY = "350 Directory exists, ready for destination name.";
inline const std::string RENAME_SOURCE_NOT_FOUND = "550 File/directory not found.";

// Data channel
inline const std::string OPENING_LIST = "150 Opening ASCII mode data connection for directory list.";
inline const std::string OPENING_FILE = "150 Opening BINARY mode data connection for file transfer.";
inline const std::string CONNECTION_ACCEPTED = "150 Connection accepted";
inline const std::string TRANSFER_COMPLETE = "226 Transfer complete";
inline const std::string TRANSFER_ABORTED = "426 Connection closed; transfer aborted.";
inline const std::string CANT_ACCESS_FILE = "450 Can't access file.";
inline const std::string CANT_ACCESS_FILE_ACTIVE = "450 can't access file.";
inline const std::string CANT_OPEN_DATA = "425 Can't open data connection.";
} // namespace Expected
