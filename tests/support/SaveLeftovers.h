#pragma once
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

// A folder as saves of one data file that were killed half-way leave it:
// their temporary files ("<file>.tmp-" and six letters or digits), next to
// names that only look like them (other lengths, other files, an older
// naming, a folder, a symbolic link) and the temporary file of a save still
// in progress (held locked, as a saving process holds it).
class CSaveLeftovers
{
public:
    CSaveLeftovers(const CTempDir& folder, const std::string& strFileName);
    ~CSaveLeftovers();
    CSaveLeftovers(const CSaveLeftovers&) = delete;
    CSaveLeftovers& operator=(const CSaveLeftovers&) = delete;

    // Every name in the folder but the data file itself, sorted.
    std::vector<std::string> Present() const;
    // What must be left once the leftovers are cleared, sorted.
    const std::vector<std::string>& Kept() const { return m_Kept; }
    // The leftovers that must go.
    const std::vector<std::string>& Abandoned() const { return m_Abandoned; }

private:
    const CTempDir& m_Folder;
    std::string m_strFileName;
    std::vector<std::string> m_Kept;
    std::vector<std::string> m_Abandoned;
    int m_hInProgress = -1;
};
