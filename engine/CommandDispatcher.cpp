// The dispatcher: every line is traced, looked up in the command table and
// checked by the rules of its row, in this order (the first that fails
// answers): the argument, the verb, the login, what must have come before,
// the place and its right. Only then does the handler run.
#include "engine/CommandSocket.h"

#include "engine/CommandLine.h"
#include "engine/CommandTable.h"
#include "engine/EngineTypes.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"

void CCommandSocket::ProcessCommand(const std::string& strLine)
{
    SCommandLine line;
    bool bHasVerb = ParseCommandLine(strLine, line);
    m_Host.Trace(TRACE_COMMAND, line.strTraced);
    if (!bHasVerb)
        return;
    const SCommand* pCommand = FindCommand(line.strVerb);
    if (!ArgumentAccepted(pCommand, line.strArgument) || !LoginAccepted(*pCommand) || !PreconditionMet(*pCommand))
        return;
    SCommandRequest request(line.strArgument);
    if (ResolvePlace(*pCommand, request))
        (this->*pCommand->pHandler)(request);
}

// A known verb without the argument it needs is told so, before an unknown
// verb is: both are syntax errors.
bool CCommandSocket::ArgumentAccepted(const SCommand* pCommand, const std::string& strArgument)
{
    if (pCommand && pCommand->eArgument == EArgument::Required && strArgument.empty()) {
        SendReply(Reply::INVALID_PARAMETER_COUNT);
        return false;
    }
    if (!pCommand) {
        SendReply(Reply::COMMAND_NOT_UNDERSTOOD);
        return false;
    }
    return true;
}

bool CCommandSocket::LoginAccepted(const SCommand& command)
{
    if (command.eLogin == ELogin::Needed && !m_bLoggedIn) {
        SendReply(Reply::PLEASE_LOGIN);
        return false;
    }
    return true;
}

// A transfer needs a PORT or a PASV first, and the set-up is used up by the
// transfer that follows it; RNTO needs the source of an RNFR.
bool CCommandSocket::PreconditionMet(const SCommand& command)
{
    bool bMet = true;
    switch (command.ePrecondition) {
    case EPrecondition::None:
        break;
    case EPrecondition::DataConnection:
        bMet = m_bPassiveMode || (!m_strDataHost.empty() && m_nDataPort != -1);
        break;
    case EPrecondition::RenameSource:
        bMet = !m_strRenameSource.empty();
        break;
    }
    if (!bMet)
        SendReply(Reply::BAD_SEQUENCE);
    return bMet;
}

int32_t CCommandSocket::CheckFile(const std::string& strPath, int32_t nRight, std::string& strLocal) const
{
    return m_Host.Accounts().CheckFileName(m_strUserName, strPath, m_strCurrentDir, nRight, strLocal);
}

int32_t CCommandSocket::CheckFolder(const std::string& strPath, int32_t nRight, std::string& strLocal) const
{
    return m_Host.Accounts().CheckDirectory(m_strUserName, strPath, m_strCurrentDir, nRight, strLocal);
}

// Answers a place the accounts store refused with the row's replies; TRUE
// when the place may be used.
bool CCommandSocket::PlaceAccepted(const SCommand& command, int32_t nResult, const std::string& strShown)
{
    if (nResult == PATH_DENIED)
        SendReply(command.pDenied, strShown.c_str());
    else if (nResult != PATH_OK)
        SendReply(command.pUnfit, strShown.c_str());
    return nResult == PATH_OK;
}

// The accounts store resolves the argument to a place and judges the right
// there (which grant governs is its rule); the row says which kind of place
// and which right.
bool CCommandSocket::ResolvePlace(const SCommand& command, SCommandRequest& request)
{
    const std::string& strArgument = request.strArgument;
    const CAccountStore& store = m_Host.Accounts();
    switch (command.ePlace) {
    case EPlace::None:
        return true;
    case EPlace::WorkingDir:
    case EPlace::ParentDir: {
        const std::string strPath = command.ePlace == EPlace::ParentDir ? ".." : strArgument;
        request.strPlace = m_strCurrentDir;
        int32_t nResult = store.ChangeDirectory(m_strUserName, request.strPlace, strPath);
        return nResult == PATH_OK ||
               PlaceAccepted(command, nResult, CAccountStore::NormalizePath(m_strCurrentDir, strPath));
    }
    case EPlace::Listing: {
        // An argument that names a file lists that file; anything else is
        // taken as a folder.
        std::string strPath = m_strCurrentDir;
        if (!strArgument.empty()) {
            std::string strFile;
            strPath = CheckFile(strArgument, command.nRight, strFile) == PATH_OK ? strFile : strArgument;
        }
        return PlaceAccepted(command, store.ResolveListing(m_strUserName, m_strCurrentDir, strPath, request.listing));
    }
    case EPlace::File:
        return PlaceAccepted(command, CheckFile(strArgument, command.nRight, request.strPlace));
    case EPlace::Folder:
        return PlaceAccepted(command, CheckFolder(strArgument, command.nRight, request.strPlace));
    case EPlace::NewFolder: {
        // The right and the folder are judged as for an existing folder,
        // but only a folder that is not there yet fits.
        int32_t nResult = CheckFolder(strArgument, command.nRight, request.strPlace);
        if (nResult == PATH_NOT_FOUND)
            return true;
        SendReply("%s", nResult == PATH_OK ? command.pUnfit : command.pDenied);
        return false;
    }
    case EPlace::RenameSource: {
        // A file of that name, else a folder; refusing the file says nothing
        // yet.
        if (CheckFile(strArgument, command.nRight, request.strPlace) == PATH_OK)
            return true;
        request.bFolder = true;
        return PlaceAccepted(command, CheckFolder(strArgument, command.nRight, request.strPlace));
    }
    case EPlace::RenameTarget: {
        // The target is named as the kind of the source; only a free name
        // fits, and what is already there is named in the refusal.
        int32_t nResult = m_bRenameFile ? CheckFile(strArgument, command.nRight, request.strPlace)
                                        : CheckFolder(strArgument, command.nRight, request.strPlace);
        if (nResult == PATH_NOT_FOUND)
            return true;
        if (nResult == PATH_OK)
            SendReply(m_bRenameFile ? Reply::FILE_EXISTS : Reply::DIRECTORY_EXISTS);
        else
            SendReply("%s", command.pDenied);
        return false;
    }
    }
    return false;
}
