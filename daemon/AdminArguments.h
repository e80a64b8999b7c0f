#pragma once
#include "accounts/User.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// The words and options of one administration command.
struct CCommandLine
{
    std::vector<std::string> m_Words;            // operands, in order
    std::map<std::string, std::string> m_Values; // "--alias" -> "pub"
    std::set<std::string> m_Flags;               // "--no-password"

    bool Has(const std::string& strOption) const
    {
        return m_Flags.count(strOption) != 0 || m_Values.count(strOption) != 0;
    }
};

// Splits args[nFirst..] into operands and the options the command knows:
// valueOptions take a value ("--alias pub" or "--alias=pub"), flagOptions
// none. "--" ends the options. FALSE with a message for anything unknown.
bool ParseAdminArguments(const std::vector<std::string>& args, size_t nFirst, const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flagOptions, CCommandLine& line, std::string& strError);

// The options every command that grants a folder understands.
const std::set<std::string>& RightsFlagOptions();

// The five rights from --rights LETTERS and the one-by-one flags; download
// only when neither is given. FALSE with a message for an unknown letter.
bool ReadRights(const CCommandLine& line, CDirectory& grant, std::string& strError);
// "durxm" with "-" for each right not held.
std::string RightsText(const CDirectory& grant);

// Checks of new names; a name that only has to be found is taken as it is,
// so accounts made elsewhere can always be reached.
bool CheckNewUserName(const std::string& strName, std::string& strError);
bool CheckAlias(const std::string& strAlias, std::string& strError);
bool CheckAddressPattern(const std::string& strPattern, std::string& strError);

// An absolute, normalised folder path without a trailing "/" (except for
// "/" itself), relative paths taken from the current folder.
std::string AbsoluteFolder(const std::string& strFolder);
