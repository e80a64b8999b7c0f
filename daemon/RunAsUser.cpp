#include "daemon/RunAsUser.h"

#include "platform/LocalUser.h"
#include "settings/SettingsTable.h"

namespace {

const char* Key()
{
    return SettingOf(&CAppSettings::m_strRunAsUser).m_szKey;
}

std::string Refused(const std::string& strUser, const std::string& strWhy)
{
    return std::string(Key()) + "=" + strUser + ": " + strWhy;
}

} // namespace

bool CanBecomeRunAsUser(const std::string& strUser, std::string& strError)
{
    SLocalUser user;
    if (strUser.empty() || IsSuperUser() || !FindLocalUser(strUser, user))
        return true;
    const SLocalUser current = CurrentLocalUser();
    if (current.nUid == user.nUid)
        return true;
    strError = Refused(strUser, "only a server started as root can become " + strUser + " (this one runs as " +
                                    current.strName + "); start it as root, or empty " + Key());
    return false;
}

bool BecomeRunAsUser(const std::string& strUser, const std::vector<std::string>& keptOpen, std::string& strError)
{
    if (strUser.empty())
        return true;
    SLocalUser user;
    if (!FindLocalUser(strUser, user)) {
        strError = Refused(strUser, "there is no such local user any more");
        return false;
    }
    if (CurrentLocalUser().nUid == user.nUid)
        return true;
    if (!CanBecomeRunAsUser(strUser, strError))
        return false;
    for (const std::string& strPath : keptOpen) {
        if (!strPath.empty() && !GiveToLocalUser(strPath, user, strError)) {
            strError = Refused(strUser, strError);
            return false;
        }
    }
    if (!BecomeLocalUser(user, strError)) {
        strError = Refused(strUser, strError);
        return false;
    }
    return true;
}

std::string RunAsUserLine(const SSettingsRead& read)
{
    const std::string strLead = std::string("Serves files as (") + Key() + "): ";
    const int nLine = read.LineOf(Key());
    for (const SSettingProblem& problem : read.m_Problems)
        if (nLine != 0 && problem.m_nLine == nLine && problem.m_bError)
            return strLead + "not usable (see the problems below)";
    const std::string& strUser = read.m_Values.m_strRunAsUser;
    SLocalUser user;
    if (strUser.empty() || !FindLocalUser(strUser, user))
        return strLead + "the user it is started as (" + CurrentLocalUser().strName + " now)";
    return strLead + user.strName + " (uid " + std::to_string(user.nUid) + ", gid " + std::to_string(user.nGid) + ")";
}
