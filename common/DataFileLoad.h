#pragma once
#include <string>

// What loading a data file (users.dat, security.dat) found. A file that
// cannot be read, or that does not parse, is not loaded at all: what was
// loaded before stays, and the problem names the file and the reason.
struct SDataFileLoad
{
    // FALSE: not loaded, for m_strProblem.
    bool m_bLoaded = true;
    // There is no such file: loaded as empty.
    bool m_bMissing = false;
    // Read, but it does not parse (damaged, or not a file of ours).
    bool m_bDamaged = false;
    std::string m_strProblem;
    // Loaded, but the file had to be rewritten (a plain password became a
    // verifier) and that failed, for this reason.
    std::string m_strSaveProblem;

    explicit operator bool() const { return m_bLoaded; }
};

// The load of a file that could not be opened or read, with the system's
// error number and its text: a missing one (ENOENT) loads as empty, anything
// else is a problem.
SDataFileLoad UnreadFileLoad(const std::string& strPath, int nError, const std::string& strReason);

// The problems' texts, one wording for every data file. strReason is the
// system's text of the error.
std::string CannotReadText(const std::string& strPath, const std::string& strReason);
std::string DamagedText(const std::string& strPath);
std::string ForeignFileText(const std::string& strPath, const std::string& strHeader);
std::string CannotSaveText(const std::string& strPath, const std::string& strReason);
