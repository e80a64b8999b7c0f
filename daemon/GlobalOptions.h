#pragma once
#include <string>
#include <vector>

// The options every command takes: --config FILE and --data-dir FOLDER
// (also written --config=FILE), anywhere before a "--".
struct SGlobalOptions
{
    std::string m_strConfig;
    std::string m_strDataDir;
};

// Takes them out of args; FALSE with a message for one without its value,
// or given twice.
bool TakeGlobalOptions(std::vector<std::string>& args, SGlobalOptions& options, std::string& strError);
