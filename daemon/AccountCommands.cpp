#include "daemon/AccountCommands.h"

#include "accounts/AccountStore.h"
#include "common/AsciiText.h"
#include "daemon/AdminArguments.h"
#include "daemon/AdminDataFiles.h"
#include "daemon/AdminReport.h"
#include "daemon/PasswordInput.h"

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

// One change to the whole list of accounts: FALSE with a message leaves the
// file untouched; otherwise strDone says what was done.
using AccountChange = std::function<bool(std::vector<CUser>& users, std::string& strDone, std::string& strError)>;

// Copy, change, replace: the same cycle as the accounts dialog, under the
// administration lock so two commands cannot overwrite each other.
int ChangeAccounts(const std::string& strDataFolder, const AccountChange& change)
{
    std::string strError;
    CAdminLock lock;
    if (!lock.Acquire(strDataFolder, strError))
        return ReportFailure(strError);
    CAccountStore store;
    store.SetFileName(strDataFolder + USERS_FILE_NAME);
    if (!LoadAccountsForChange(store, strError))
        return ReportFailure(strError);
    std::vector<CUser> users;
    store.CopyUsers(users);
    std::string strDone;
    if (!change(users, strDone, strError))
        return ReportFailure(strError);
    const CFileOwnership ownership(store.GetFileName());
    int nError = 0;
    if (!store.ReplaceUsers(users, &nError))
        return ReportFailure(SaveFailedText(store.GetFileName(), nError));
    if (!ownership.Restore(strError))
        ReportWarning(strError);
    return ReportChange(strDone);
}

// The account of that name: the exact spelling first, else the first one
// equal without regard to case (as a login finds it).
CUser* FindUser(std::vector<CUser>& users, const std::string& strName)
{
    for (CUser& user : users)
        if (user.m_strName == strName)
            return &user;
    for (CUser& user : users)
        if (EqualsNoCase(user.m_strName, strName))
            return &user;
    return nullptr;
}

std::string NoSuchUserText(const std::string& strName)
{
    return "there is no account named '" + strName + "' (see: quorix-ftpd user list)";
}

CDirectory* FindGrant(CUser& user, const std::string& strFolder)
{
    const std::string strWanted = AbsoluteFolder(strFolder);
    for (CDirectory& grant : user.m_DirectoryArray)
        if (!grant.m_strDir.empty() && AbsoluteFolder(grant.m_strDir) == strWanted)
            return &grant;
    return nullptr;
}

bool CheckFolderExists(const std::string& strFolder, std::string& strError)
{
    std::error_code error;
    if (std::filesystem::is_directory(strFolder, error))
        return true;
    strError = "no such folder: " + strFolder;
    return false;
}

// The password of an account being made or changed: none only when asked
// for, otherwise read (never from the command line) and hashed at once.
bool SetPasswordFromInput(CUser& user, bool bNoPassword, std::string& strError)
{
    if (bNoPassword)
        return user.SetPassword(std::string());
    std::string strPassword;
    if (!ReadNewPassword(strPassword, strError))
        return false;
    bool bSet = user.SetPassword(strPassword);
    WipeText(strPassword);
    if (!bSet)
        strError = "the password could not be stored (out of memory); nothing was changed";
    return bSet;
}

std::string GrantText(const CDirectory& grant)
{
    std::string strPlace = grant.m_bIsHomeDir         ? "/ (home)"
                           : grant.m_strAlias.empty() ? "(not shown)"
                                                      : "/" + grant.m_strAlias;
    return strPlace + "  " + grant.m_strDir + "  " + RightsText(grant);
}

int ListUsers(const std::string& strDataFolder)
{
    std::string strError;
    if (!CheckDataFolder(strDataFolder, strError))
        return ReportFailure(strError);
    CAccountStore store;
    store.SetFileName(strDataFolder + USERS_FILE_NAME);
    if (!LoadAccountsForChange(store, strError))
        return ReportFailure(strError);
    std::vector<CUser> users;
    store.CopyUsers(users);
    if (users.empty())
        std::printf("No accounts in %s.\n", store.GetFileName().c_str());
    for (const CUser& user : users) {
        std::printf("%s  %s, %s\n", user.m_strName.c_str(), user.m_bAccountDisabled ? "disabled" : "enabled",
                    user.m_strPassword.empty() ? "no password" : "password set");
        for (const CDirectory& grant : user.m_DirectoryArray)
            std::printf("    %s\n", GrantText(grant).c_str());
        if (!user.GetHomeDir())
            std::printf("    (no home folder)\n");
    }
    return 0;
}

int AddUser(const std::string& strDataFolder, const std::vector<std::string>& args)
{
    std::set<std::string> flags = RightsFlagOptions();
    flags.insert("--no-password");
    CCommandLine line;
    std::string strError;
    if (!ParseAdminArguments(args, 2, {"--home", "--rights"}, flags, line, strError))
        return ReportUsageError(strError);
    if (line.m_Words.size() != 1)
        return ReportUsageError("usage: quorix-ftpd user add NAME [--home FOLDER [RIGHTS]] [--no-password]");
    const std::string strName = line.m_Words[0];
    if (!CheckNewUserName(strName, strError))
        return ReportUsageError(strError);

    CUser user;
    user.m_strName = strName;
    if (auto it = line.m_Values.find("--home"); it != line.m_Values.end()) {
        CDirectory home;
        home.m_strDir = AbsoluteFolder(it->second);
        home.m_bIsHomeDir = true;
        if (!ReadRights(line, home, strError))
            return ReportUsageError(strError);
        if (!CheckFolderExists(home.m_strDir, strError))
            return ReportFailure(strError);
        user.m_DirectoryArray.push_back(home);
    } else if (line.Has("--rights") || std::any_of(RightsFlagOptions().begin(), RightsFlagOptions().end(),
                                                   [&](const std::string& f) { return line.Has(f); })) {
        return ReportUsageError("rights belong to a folder: give --home FOLDER with them");
    }

    return ChangeAccounts(strDataFolder, [&](std::vector<CUser>& users, std::string& strDone, std::string& strErr) {
        if (CUser* pExisting = FindUser(users, strName)) {
            strErr = "Sorry, this user already exists! (account '" + pExisting->m_strName + "')";
            return false;
        }
        if (!SetPasswordFromInput(user, line.Has("--no-password"), strErr))
            return false;
        users.push_back(user);
        strDone = "Added account '" + strName + "'";
        if (const CDirectory* pHome = user.GetHomeDir())
            strDone += " with home folder " + pHome->m_strDir + " (" + RightsText(*pHome) + ")";
        else
            strDone +=
                " without folders; it can log in once it has a home: quorix-ftpd grant add " + strName + " FOLDER";
        strDone += user.m_strPassword.empty() ? ", no password." : ".";
        return true;
    });
}

// remove, passwd, enable, disable: NAME and maybe --no-password.
int ChangeUser(const std::string& strDataFolder, const std::string& strVerb, const std::vector<std::string>& args)
{
    std::set<std::string> flags;
    if (strVerb == "passwd")
        flags.insert("--no-password");
    CCommandLine line;
    std::string strError;
    if (!ParseAdminArguments(args, 2, {}, flags, line, strError))
        return ReportUsageError(strError);
    if (line.m_Words.size() != 1)
        return ReportUsageError("usage: quorix-ftpd user " + strVerb + " NAME" +
                                (strVerb == "passwd" ? " [--no-password]" : ""));
    const std::string strName = line.m_Words[0];

    return ChangeAccounts(strDataFolder, [&](std::vector<CUser>& users, std::string& strDone, std::string& strErr) {
        CUser* pUser = FindUser(users, strName);
        if (!pUser) {
            strErr = NoSuchUserText(strName);
            return false;
        }
        const std::string strActual = pUser->m_strName;
        if (strVerb == "remove") {
            users.erase(users.begin() + (pUser - users.data()));
            strDone = "Removed account '" + strActual + "'. Its folders and files are left as they are.";
        } else if (strVerb == "passwd") {
            if (!SetPasswordFromInput(*pUser, line.Has("--no-password"), strErr))
                return false;
            strDone = pUser->m_strPassword.empty() ? "Account '" + strActual + "' has no password now."
                                                   : "Changed the password of '" + strActual + "'.";
        } else {
            bool bDisable = strVerb == "disable";
            pUser->m_bAccountDisabled = bDisable;
            strDone = "Account '" + strActual + (bDisable ? "' is disabled." : "' is enabled.");
        }
        return true;
    });
}

int AddGrant(const std::string& strDataFolder, const std::vector<std::string>& args)
{
    std::set<std::string> flags = RightsFlagOptions();
    flags.insert("--home");
    CCommandLine line;
    std::string strError;
    if (!ParseAdminArguments(args, 2, {"--alias", "--rights"}, flags, line, strError))
        return ReportUsageError(strError);
    if (line.m_Words.size() != 2)
        return ReportUsageError("usage: quorix-ftpd grant add NAME FOLDER [--alias ALIAS | --home] [RIGHTS]");
    const std::string strName = line.m_Words[0];
    CDirectory grant;
    grant.m_strDir = AbsoluteFolder(line.m_Words[1]);
    if (!ReadRights(line, grant, strError))
        return ReportUsageError(strError);
    const bool bHomeAsked = line.Has("--home");
    if (auto it = line.m_Values.find("--alias"); it != line.m_Values.end()) {
        if (bHomeAsked)
            return ReportUsageError("the home folder is the root \"/\" and takes no alias");
        if (!CheckAlias(it->second, strError))
            return ReportUsageError(strError);
        grant.m_strAlias = it->second;
    }
    if (!CheckFolderExists(grant.m_strDir, strError))
        return ReportFailure(strError);

    return ChangeAccounts(strDataFolder, [&](std::vector<CUser>& users, std::string& strDone, std::string& strErr) {
        CUser* pUser = FindUser(users, strName);
        if (!pUser) {
            strErr = NoSuchUserText(strName);
            return false;
        }
        if (FindGrant(*pUser, grant.m_strDir)) {
            strErr = "'" + pUser->m_strName + "' already has " + grant.m_strDir +
                     "; remove it first to grant it differently";
            return false;
        }
        // The first folder of an account is its home, as in the accounts
        // dialog; a home shows as the root, so it cannot also have an alias.
        const bool bFirst = pUser->m_DirectoryArray.empty();
        if (bFirst && !grant.m_strAlias.empty()) {
            strErr = "the first folder of an account becomes its home (\"/\") and takes no alias; grant the home "
                     "first";
            return false;
        }
        if (!grant.m_strAlias.empty()) {
            for (const CDirectory& other : pUser->m_DirectoryArray) {
                if (EqualsNoCase(other.m_strAlias, grant.m_strAlias)) {
                    strErr = "'" + pUser->m_strName + "' already shows " + other.m_strDir + " as /" + other.m_strAlias;
                    return false;
                }
            }
        }
        grant.m_bIsHomeDir = bFirst || bHomeAsked;
        if (grant.m_bIsHomeDir)
            for (CDirectory& other : pUser->m_DirectoryArray)
                other.m_bIsHomeDir = false;
        pUser->m_DirectoryArray.push_back(grant);
        strDone = "Granted " + grant.m_strDir + " to '" + pUser->m_strName + "' as " +
                  (grant.m_bIsHomeDir         ? std::string("its home \"/\"")
                   : grant.m_strAlias.empty() ? std::string("a folder not shown in the root")
                                              : "/" + grant.m_strAlias) +
                  " (" + RightsText(grant) + ").";
        return true;
    });
}

// remove and home: NAME FOLDER.
int ChangeGrant(const std::string& strDataFolder, const std::string& strVerb, const std::vector<std::string>& args)
{
    CCommandLine line;
    std::string strError;
    if (!ParseAdminArguments(args, 2, {}, {}, line, strError))
        return ReportUsageError(strError);
    if (line.m_Words.size() != 2)
        return ReportUsageError("usage: quorix-ftpd grant " + strVerb + " NAME FOLDER");
    const std::string strName = line.m_Words[0];
    const std::string strFolder = AbsoluteFolder(line.m_Words[1]);

    return ChangeAccounts(strDataFolder, [&](std::vector<CUser>& users, std::string& strDone, std::string& strErr) {
        CUser* pUser = FindUser(users, strName);
        if (!pUser) {
            strErr = NoSuchUserText(strName);
            return false;
        }
        CDirectory* pGrant = FindGrant(*pUser, strFolder);
        if (!pGrant) {
            strErr = "'" + pUser->m_strName + "' has no grant of " + strFolder;
            return false;
        }
        if (strVerb == "remove") {
            const bool bWasHome = pGrant->m_bIsHomeDir;
            pUser->m_DirectoryArray.erase(pUser->m_DirectoryArray.begin() + (pGrant - pUser->m_DirectoryArray.data()));
            strDone = "Removed " + strFolder + " from '" + pUser->m_strName + "'.";
            if (bWasHome)
                strDone += " It was the home: the account cannot log in until another folder is made its home "
                           "(quorix-ftpd grant home " +
                           pUser->m_strName + " FOLDER).";
        } else {
            for (CDirectory& other : pUser->m_DirectoryArray)
                other.m_bIsHomeDir = &other == pGrant;
            strDone = strFolder + " is the home of '" + pUser->m_strName + "' now.";
        }
        return true;
    });
}

} // namespace

int RunUserCommand(const std::string& strDataFolder, const std::vector<std::string>& args)
{
    const std::string strVerb = args.size() > 1 ? args[1] : "";
    if (strVerb == "list") {
        if (args.size() != 2)
            return ReportUsageError("usage: quorix-ftpd user list");
        return ListUsers(strDataFolder);
    }
    if (strVerb == "add")
        return AddUser(strDataFolder, args);
    if (strVerb == "remove" || strVerb == "passwd" || strVerb == "enable" || strVerb == "disable")
        return ChangeUser(strDataFolder, strVerb, args);
    return ReportUsageError("usage: quorix-ftpd user list|add|remove|passwd|enable|disable ...");
}

int RunGrantCommand(const std::string& strDataFolder, const std::vector<std::string>& args)
{
    const std::string strVerb = args.size() > 1 ? args[1] : "";
    if (strVerb == "add")
        return AddGrant(strDataFolder, args);
    if (strVerb == "remove" || strVerb == "home")
        return ChangeGrant(strDataFolder, strVerb, args);
    return ReportUsageError("usage: quorix-ftpd grant add|remove|home NAME FOLDER ...");
}
