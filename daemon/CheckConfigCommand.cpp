#include "daemon/CheckConfigCommand.h"

#include "daemon/RunAsUser.h"
#include "daemon/Usage.h"
#include "platform/FileSystem.h"
#include "shell/ConfigurationCheck.h"
#include "shell/Settings.h"

#include <string>
#include <vector>

int RunCheckConfig(std::FILE* pOutput)
{
    CSettingsStore store;
    bool bFileThere = PathExists(store.GetFilePath());
    std::fprintf(pOutput, "Settings: %s%s\n", store.GetFilePath().c_str(),
                 bFileThere ? "" : " (not there: every value is its default)");
    SConfiguration configuration = CheckConfiguration(store.LoadExtensions());
    const CAppSettings settings = store.Load();
    const std::string strRunAs = RunAsUserLine(settings.m_strRunAsUser, configuration.m_Problems);
    std::vector<std::string> lines = DescribeConfiguration(configuration, settings.m_nPort);
    // Before the closing verdict ("No problems found." or the problems).
    const size_t nVerdict = configuration.m_Problems.empty() ? 1 : configuration.m_Problems.size() + 1;
    lines.insert(lines.end() - static_cast<std::ptrdiff_t>(nVerdict), strRunAs);
    for (const std::string& strLine : lines)
        std::fprintf(pOutput, "%s\n", strLine.c_str());
    return configuration.m_Problems.empty() ? EXIT_DONE : EXIT_FAILED;
}
