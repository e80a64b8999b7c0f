#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace {

// Empty when the link cannot be read.
std::filesystem::path ExecutablePath()
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe;
}

} // namespace

std::string GetProgramFolder()
{
    std::filesystem::path exe = ExecutablePath();
    if (exe.empty())
        return "./";
    std::string strFolder = exe.parent_path().string();
    if (strFolder.empty() || strFolder.back() != '/')
        strFolder += '/';
    return strFolder;
}

std::string GetProgramName()
{
    return ExecutablePath().stem().string();
}
