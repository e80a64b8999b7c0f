#include "accounts/GoverningGrant.h"

#include "accounts/PathText.h"

const CDirectory* GoverningGrant(const std::vector<CDirectory>& grants, std::string_view physical)
{
    std::string_view path = TrimSeparators(physical);
    while (!path.empty()) {
        for (const CDirectory& dir : grants) {
            if (!dir.m_strDir.empty() && TrimSeparators(dir.m_strDir) == path)
                return &dir;
        }
        if (path == "/")
            break;
        path = ParentFolder(path);
    }
    return nullptr;
}
