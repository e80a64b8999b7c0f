#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// What the file system says of a path, links followed.
struct SPathInfo
{
    bool bFolder = false;
    uint64_t nSize = 0;
    time_t tModified = 0;
};

// FALSE when nothing is there (or the path cannot be looked at).
bool GetPathInfo(const std::string& strPath, SPathInfo& info);
bool PathExists(const std::string& strPath);

// The file system operations of the file commands.
bool DeleteLocalFile(const std::string& strPath);
bool CreateLocalFolder(const std::string& strPath);
// A folder and every missing one above it, readable by the owner only (for
// a user's own data); TRUE when it is there afterwards.
bool CreatePrivateFolderPath(const std::string& strPath);

enum class ERemoveFolder
{
    Removed,
    NotEmpty,
    Failed,
};
ERemoveFolder RemoveLocalFolder(const std::string& strPath);

// Renames or moves a file or folder, across folders too.
bool MoveLocalPath(const std::string& strFrom, const std::string& strTo);
bool GetLocalFileSize(const std::string& strPath, uint64_t& nSize);
