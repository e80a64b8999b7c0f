#include "daemon/RunAsUser.h"

#include "platform/LocalUser.h"
#include "shell/Settings.h"

namespace {

std::string NoSuchUser(const std::string& strUser)
{
    return "no local user is named " + strUser + " (useradd --system " + strUser + " makes one)";
}

} // namespace

bool BecomeRunAsUser(const std::string& strUser, std::string& strError)
{
    if (strUser.empty())
        return true;
    SLocalUser user;
    if (!FindLocalUser(strUser, user)) {
        strError = std::string(SETTINGS_RUN_AS_USER) + "=" + strUser + ": " + NoSuchUser(strUser);
        return false;
    }
    const SLocalUser current = CurrentLocalUser();
    if (current.nUid == user.nUid)
        return true;
    if (!IsSuperUser()) {
        strError = std::string(SETTINGS_RUN_AS_USER) + "=" + strUser + ": only a server started as root can become " +
                   strUser + " (this one runs as " + current.strName + "); start it as root or empty RunAsUser";
        return false;
    }
    if (!BecomeLocalUser(user, strError)) {
        strError = std::string(SETTINGS_RUN_AS_USER) + "=" + strUser + ": " + strError;
        return false;
    }
    return true;
}

std::string RunAsUserLine(const std::string& strUser, std::vector<SConfigurationProblem>& problems)
{
    const std::string strLead = std::string("Serves files as (") + SETTINGS_RUN_AS_USER + "): ";
    if (strUser.empty())
        return strLead + "the user it is started as (" + CurrentLocalUser().strName + " now)";
    SLocalUser user;
    if (!FindLocalUser(strUser, user)) {
        problems.push_back({SETTINGS_RUN_AS_USER, NoSuchUser(strUser) + ": the server does not start"});
        return strLead + strUser + ", no such local user";
    }
    return strLead + user.strName + " (uid " + std::to_string(user.nUid) + ", gid " + std::to_string(user.nGid) + ")";
}
