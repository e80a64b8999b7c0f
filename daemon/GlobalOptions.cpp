#include "daemon/GlobalOptions.h"

namespace {

struct SOption
{
    const char* m_szName;
    std::string SGlobalOptions::*m_pValue;
    const char* m_szWhat;
};

constexpr SOption OPTIONS[] = {
    {"--config", &SGlobalOptions::m_strConfig, "a settings file"},
    {"--data-dir", &SGlobalOptions::m_strDataDir, "a folder"},
};

} // namespace

bool TakeGlobalOptions(std::vector<std::string>& args, SGlobalOptions& options, std::string& strError)
{
    std::vector<std::string> rest;
    bool bEnded = false;
    for (size_t n = 0; n < args.size(); ++n) {
        const std::string& strArg = args[n];
        bEnded = bEnded || strArg == "--";
        const SOption* pFound = nullptr;
        std::string strValue;
        bool bHasValue = false;
        for (const SOption& option : OPTIONS) {
            const std::string strName = option.m_szName;
            if (bEnded)
                break;
            if (strArg == strName) {
                pFound = &option;
                bHasValue = n + 1 < args.size();
                if (bHasValue)
                    strValue = args[++n];
            } else if (strArg.rfind(strName + "=", 0) == 0) {
                pFound = &option;
                bHasValue = true;
                strValue = strArg.substr(strName.size() + 1);
            }
            if (pFound)
                break;
        }
        if (!pFound) {
            rest.push_back(strArg);
            continue;
        }
        if (!bHasValue || strValue.empty()) {
            strError = std::string(pFound->m_szName) + " needs " + pFound->m_szWhat;
            return false;
        }
        std::string& strSlot = options.*pFound->m_pValue;
        if (!strSlot.empty()) {
            strError = std::string(pFound->m_szName) + " is given twice";
            return false;
        }
        strSlot = strValue;
    }
    args = std::move(rest);
    return true;
}
