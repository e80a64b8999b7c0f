#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The longest local path (terminating NUL included) and the longest name
// in it that the system takes: a path beyond either cannot exist.
inline constexpr size_t MAX_LOCAL_PATH = 4096;
inline constexpr size_t MAX_LOCAL_NAME = 255;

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

// How many of the segments, each inside the one before, exist below an
// existing folder, links followed: one walk, each step looking up one name
// in the folder found by the step before. A file ends the walk (counted).
size_t CountExistingSegments(const std::string& strFolder, const std::vector<std::string>& segments);

// Creates a folder with every missing folder above it, in one walk from the
// top; all or nothing: when one cannot be made, those made here are removed
// again. FALSE when the folder could not be made (it may exist already).
bool CreateFolderPath(const std::string& strPath);

// What this thread has asked of the file system by name: the lookups, and
// the bytes of the names and paths they were given (the system's work grows
// with both). Tests and benchmarks read it to bound a command's work.
struct SNameLookups
{
    uint64_t nCalls = 0;
    uint64_t nBytes = 0;
};
SNameLookups NameLookupsOfThisThread();

// Creates an empty file readable and writable by its owner only, unless
// something is there already (which is left as it is). FALSE when it could
// not be created.
bool CreatePrivateFile(const std::string& strPath);

// The file system operations of the file commands.
bool DeleteLocalFile(const std::string& strPath);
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
