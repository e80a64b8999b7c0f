#pragma once
#include <cstdint>

// Operation codes: the right a command needs at the place it acts on.
constexpr int32_t FTP_DOWNLOAD = 1;
constexpr int32_t FTP_UPLOAD = 2;
constexpr int32_t FTP_RENAME = 3;
constexpr int32_t FTP_DELETE = 4;
constexpr int32_t FTP_CREATE_DIR = 5;
constexpr int32_t FTP_LIST = 6;

// Results of the path operations; the command handlers choose the reply.
constexpr int32_t PATH_OK = 0;
constexpr int32_t PATH_DENIED = 1;
constexpr int32_t PATH_NOT_FOUND = 2;
