/*
 * Reads the settings and data files without starting a server and prints what they amount to, then
 * the problems found. Three kinds are kept apart: fatal ones from the settings file or data files,
 * notes that change nothing in the result, and problems CheckConfiguration finds in what the
 * settings turn on. The last kind gives EXIT_FAILED as well, but not the closing line that the
 * server does not start. All sources must be read before the verdict, because DescribeDataFiles
 * adds to the fatal list while it makes its line.
 */
#include "daemon/CheckConfigCommand.h"

#include "accounts/AccountStore.h"
#include "daemon/AdminDataFiles.h"
#include "daemon/BanControl.h"
#include "daemon/RunAsUser.h"
#include "daemon/Usage.h"
#include "filter/AddressFilter.h"
#include "log/LogFile.h"
#include "settings/ConfigurationCheck.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTable.h"

#include <string>
#include <vector>

namespace {

std::string Counted(size_t nCount, const char* szOne, const char* szMany)
{
    // 1 gives "1 account"; 0 and 2 give "0 accounts" and "2 accounts".
    return std::to_string(nCount) + " " + (nCount == 1 ? szOne : szMany);
}

// One line on the data files, and their problems added to the list.
std::string DescribeDataFiles(const std::string& strFolder, std::vector<std::string>& problems)
{
    std::string strError;
    if (!CheckDataFolder(strFolder, strError)) {
        problems.push_back(strError);
        // Without a usable folder the files are not tried, so one cause gives one problem and not
        // three.
        return "Data folder: " + strFolder;
    }
    std::vector<CUser> users;
    // The entries go into local lists that serve only for counting.
    const SDataFileLoad accounts = CAccountStore::ReadUsersFile(strFolder + USERS_FILE_NAME, users);
    std::vector<std::string> blocked, allowed;
    const SDataFileLoad lists = CAddressFilter::ReadListsFile(strFolder + SECURITY_FILE_NAME, blocked, allowed);
    // A failed load is tested before a missing file, and the count comes last, so a number is
    // shown only for a file that was there and could be read. A missing file is described but is
    // not a problem by itself.
    std::string strUsers = !accounts             ? "cannot be used"
                           : accounts.m_bMissing ? "not there yet (no accounts)"
                                                 : Counted(users.size(), "account", "accounts");
    std::string strLists = !lists             ? "cannot be used"
                           : lists.m_bMissing ? "not there yet (empty lists)"
                                              : Counted(blocked.size(), "address blocked", "addresses blocked") + ", " +
                                                    std::to_string(allowed.size()) + " allowed";
    // Both files are looked at even when the first one fails, so a single run shows the problems
    // of both.
    for (const SDataFileLoad* pLoad : {&accounts, &lists})
        if (!*pLoad)
            problems.push_back(pLoad->m_strProblem);
    return "Data folder: " + strFolder + " (" + USERS_FILE_NAME + ": " + strUsers + "; " + SECURITY_FILE_NAME + ": " +
           strLists + ")";
}

// A problem of what the settings turn on, where its setting is written.
std::string WhereProblem(const SSettingsRead& read, const SConfigurationProblem& problem)
{
    // A problem may name several settings, separated by commas; its line is that of the first. For
    // "A,B" the key looked up is "A", while the text still names both. Without a comma find gives
    // npos and substr takes the whole string.
    const std::string strFirstKey = problem.m_strSettings.substr(0, problem.m_strSettings.find(','));
    SSettingProblem located{read.m_strFile, read.LineOf(strFirstKey), problem.m_strSettings + ": " + problem.m_strText};
    return located.Describe();
}

} // namespace

int RunCheckConfig(std::FILE* pOutput, const SPlaces& places)
{
    const SSettingsRead read = CSettingsStore(places.m_strSettingsFile).Read(SETTING_HEADLESS);
    std::fprintf(pOutput, "Settings: %s%s\n", places.m_strSettingsFile.c_str(),
                 read.m_bFileFound ? "" : " (not there: every value is its default)");
    std::vector<std::string> fatal;
    std::vector<std::string> notes;
    // Errors count against the start, everything else is a note. Notes are printed before the
    // verdict and do not keep "No problems found." from appearing.
    for (const SSettingProblem& problem : read.m_Problems)
        (problem.m_bError ? fatal : notes).push_back(problem.Describe());
    std::fprintf(pOutput, "%s\n", DescribeDataFiles(places.m_strDataFolder, fatal).c_str());
    const CAppSettings& values = read.m_Values;
    std::fprintf(pOutput, "Trace file (LogLevel %d): %s\n", values.m_nLogLevel,
                 values.m_nLogLevel == LOG_NONE ? "none" : TraceFileOf(places, values.m_strTraceFile).c_str());
    std::fprintf(pOutput, "Ban socket (ControlSocket): %s\n",
                 BanControlPath(places.m_strDataFolder, values.m_strControlSocket).c_str());
    std::fprintf(pOutput, "%s\n", RunAsUserLine(read).c_str());
    const SConfiguration configuration = CheckConfiguration(values);
    for (const std::string& strLine : DescribeConfiguration(configuration, values.m_nPort))
        std::fprintf(pOutput, "%s\n", strLine.c_str());
    for (const std::string& strNote : notes)
        std::fprintf(pOutput, "%s\n", strNote.c_str());
    if (fatal.empty() && configuration.m_Problems.empty()) {
        std::fputs("No problems found.\n", pOutput);
        return EXIT_DONE;
    }
    std::fputs("Problems:\n", pOutput);
    for (const std::string& strProblem : fatal)
        std::fprintf(pOutput, "  %s\n", strProblem.c_str());
    // These problems carry setting names instead of a line, so WhereProblem looks the line up in
    // the settings as read.
    for (const SConfigurationProblem& problem : configuration.m_Problems)
        std::fprintf(pOutput, "  %s\n", WhereProblem(read, problem).c_str());
    if (!fatal.empty())
        std::fputs("The server does not start until the settings and data files are put right.\n", pOutput);
    return EXIT_FAILED;
}
