#include "daemon/CheckConfigCommand.h"

#include "daemon/Usage.h"
#include "platform/FileSystem.h"
#include "shell/ConfigurationCheck.h"
#include "shell/Settings.h"

#include <string>

int RunCheckConfig(std::FILE* pOutput)
{
    CSettingsStore store;
    bool bFileThere = PathExists(store.GetFilePath());
    std::fprintf(pOutput, "Settings: %s%s\n", store.GetFilePath().c_str(),
                 bFileThere ? "" : " (not there: every value is its default)");
    SConfiguration configuration = CheckConfiguration(store.LoadExtensions());
    for (const std::string& strLine : DescribeConfiguration(configuration, store.Load().m_nPort))
        std::fprintf(pOutput, "%s\n", strLine.c_str());
    return configuration.m_Problems.empty() ? EXIT_DONE : EXIT_FAILED;
}
