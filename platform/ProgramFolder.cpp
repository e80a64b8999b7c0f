#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

std::string GetProgramFolder()
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "./";
    std::string strFolder = exe.parent_path().string();
    if (strFolder.empty() || strFolder.back() != '/')
        strFolder += '/';
    return strFolder;
}
