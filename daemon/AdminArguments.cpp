#include "daemon/AdminArguments.h"

#include "filter/AddressFilter.h"

#include <filesystem>

namespace {

struct CRightLetter
{
    char m_cLetter;
    const char* m_pFlag;
    bool CDirectory::*m_pRight;
};

const CRightLetter RIGHT_LETTERS[] = {
    {'d', "--download", &CDirectory::m_bAllowDownload}, {'u', "--upload", &CDirectory::m_bAllowUpload},
    {'r', "--rename", &CDirectory::m_bAllowRename},     {'x', "--delete", &CDirectory::m_bAllowDelete},
    {'m', "--mkdir", &CDirectory::m_bAllowCreateDir},
};

bool IsControlOrSpace(unsigned char c)
{
    return c <= ' ' || c == 0x7f;
}

} // namespace

bool ParseAdminArguments(const std::vector<std::string>& args, size_t nFirst, const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flagOptions, CCommandLine& line, std::string& strError)
{
    bool bOptionsEnded = false;
    for (size_t i = nFirst; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        if (bOptionsEnded || strArg.size() < 2 || strArg[0] != '-') {
            line.m_Words.push_back(strArg);
            continue;
        }
        if (strArg == "--") {
            bOptionsEnded = true;
            continue;
        }
        std::string strName = strArg;
        std::string strValue;
        bool bInlineValue = false;
        if (size_t nEquals = strArg.find('='); nEquals != std::string::npos) {
            strName = strArg.substr(0, nEquals);
            strValue = strArg.substr(nEquals + 1);
            bInlineValue = true;
        }
        if (valueOptions.count(strName)) {
            if (!bInlineValue) {
                if (i + 1 >= args.size()) {
                    strError = "option " + strName + " needs a value";
                    return false;
                }
                strValue = args[++i];
            }
            line.m_Values[strName] = strValue;
        } else if (flagOptions.count(strName) && !bInlineValue) {
            line.m_Flags.insert(strName);
        } else {
            strError = "unknown option '" + strArg + "'";
            return false;
        }
    }
    return true;
}

const std::set<std::string>& RightsFlagOptions()
{
    static const std::set<std::string> flags = [] {
        std::set<std::string> names;
        for (const CRightLetter& right : RIGHT_LETTERS)
            names.insert(right.m_pFlag);
        return names;
    }();
    return flags;
}

bool ReadRights(const CCommandLine& line, CDirectory& grant, std::string& strError)
{
    bool bAnyGiven = false;
    for (const CRightLetter& right : RIGHT_LETTERS)
        grant.*right.m_pRight = false;
    if (auto it = line.m_Values.find("--rights"); it != line.m_Values.end()) {
        bAnyGiven = true;
        if (it->second != "-") {
            for (char c : it->second) {
                const CRightLetter* pFound = nullptr;
                for (const CRightLetter& right : RIGHT_LETTERS)
                    if (right.m_cLetter == c)
                        pFound = &right;
                if (!pFound) {
                    strError = std::string("unknown right '") + c + "' in --rights (use d, u, r, x, m, or - for none)";
                    return false;
                }
                grant.*pFound->m_pRight = true;
            }
        }
    }
    for (const CRightLetter& right : RIGHT_LETTERS) {
        if (line.m_Flags.count(right.m_pFlag)) {
            grant.*right.m_pRight = true;
            bAnyGiven = true;
        }
    }
    if (!bAnyGiven)
        grant.m_bAllowDownload = true;
    return true;
}

std::string RightsText(const CDirectory& grant)
{
    std::string strText;
    for (const CRightLetter& right : RIGHT_LETTERS)
        strText += grant.*right.m_pRight ? right.m_cLetter : '-';
    return strText;
}

bool CheckNewUserName(const std::string& strName, std::string& strError)
{
    if (strName.empty()) {
        strError = "an account name cannot be empty";
        return false;
    }
    if (strName[0] == '-') {
        strError = "an account name cannot begin with '-': '" + strName + "'";
        return false;
    }
    for (unsigned char c : strName) {
        if (IsControlOrSpace(c)) {
            strError = "an account name cannot hold spaces or control characters: '" + strName + "'";
            return false;
        }
    }
    return true;
}

bool CheckAlias(const std::string& strAlias, std::string& strError)
{
    if (strAlias.empty() || strAlias == "." || strAlias == "..") {
        strError = "'" + strAlias + "' cannot be an alias";
        return false;
    }
    for (unsigned char c : strAlias) {
        if (c == '/' || c == '\\' || c < ' ' || c == 0x7f) {
            strError = "an alias is one name in the root, without '/', '\\' or control characters: '" + strAlias + "'";
            return false;
        }
    }
    return true;
}

bool CheckAddressPattern(const std::string& strPattern, std::string& strError)
{
    const bool bValid = CAddressFilter::IsPattern(strPattern);
    if (!bValid)
        strError = "'" + strPattern + "' is not an address pattern (an address, or its start followed by '*')";
    return bValid;
}

std::string AbsoluteFolder(const std::string& strFolder)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(strFolder, error);
    if (error)
        path = strFolder;
    std::string strPath = path.lexically_normal().string();
    while (strPath.size() > 1 && strPath.back() == '/')
        strPath.pop_back();
    return strPath;
}
