#pragma once
#include <cstdint>
#include <string>

// The file system operations of the file commands.
bool DeleteLocalFile(const std::string& strPath);
bool CreateLocalFolder(const std::string& strPath);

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
