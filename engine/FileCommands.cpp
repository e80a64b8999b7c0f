#include "engine/CommandSocket.h"
#include "engine/ConnectThread.h"
#include "engine/Replies.h"
#include "engine/ServerEngine.h"
#include "engine/TransferSocket.h"
#include "platform/FileSystem.h"

// A transfer needs a PORT or a PASV first; the set-up is used up by the
// transfer that follows it.
bool CCommandSocket::DataConnectionReady()
{
    if (!m_bPassiveMode && (m_strDataHost.empty() || m_nDataPort == -1)) {
        SendReply(Reply::BAD_SEQUENCE);
        return false;
    }
    return true;
}

// Answers the accounts store's refusal of a path; TRUE when the path may be
// used.
bool CCommandSocket::PathAccepted(int32_t nResult, const char* pNotFoundReply)
{
    if (nResult == PATH_DENIED)
        SendReply(Reply::PERMISSION_DENIED);
    else if (nResult == PATH_NOT_FOUND)
        SendReply("%s", pNotFoundReply);
    return nResult == PATH_OK;
}

int32_t CCommandSocket::CheckFile(const std::string& strArgument, int32_t nOperation, std::string& strLocal)
{
    return Store().CheckFileName(m_strUserName, strArgument, m_strCurrentDir, nOperation, strLocal);
}

void CCommandSocket::StartTransfer(int nKind, const std::string& strData)
{
    if (!OpenDataConnection(nKind, strData))
        ReleaseDataSocket();
}

void CCommandSocket::OnList(const std::string& strArgument)
{
    if (!DataConnectionReady())
        return;
    std::string strPath = m_strCurrentDir;
    if (!strArgument.empty()) {
        std::string strFile;
        bool bFile = CheckFile(strArgument, FTP_LIST, strFile) == PATH_OK;
        strPath = bFile ? strFile : strArgument;
    }
    std::string strListing;
    if (PathAccepted(Store().GetDirectoryList(m_strUserName, m_strCurrentDir, strPath, strListing),
                     Reply::DIRECTORY_NOT_FOUND))
        StartTransfer(TRANSFER_LIST, strListing);
}

void CCommandSocket::OnRetr(const std::string& strArgument)
{
    if (!DataConnectionReady())
        return;
    std::string strLocal;
    if (PathAccepted(CheckFile(strArgument, FTP_DOWNLOAD, strLocal), Reply::FILE_NOT_FOUND))
        StartTransfer(TRANSFER_RETRIEVE, strLocal);
}

void CCommandSocket::OnStor(const std::string& strArgument)
{
    if (!DataConnectionReady())
        return;
    std::string strLocal;
    if (PathAccepted(CheckFile(strArgument, FTP_UPLOAD, strLocal), Reply::FILENAME_INVALID))
        StartTransfer(TRANSFER_STORE, strLocal);
}

void CCommandSocket::OnSize(const std::string& strArgument)
{
    std::string strLocal;
    if (!PathAccepted(CheckFile(strArgument, FTP_DOWNLOAD, strLocal), Reply::FILE_NOT_FOUND))
        return;
    uint64_t nSize = 0;
    if (GetLocalFileSize(strLocal, nSize))
        SendReply(Reply::FILE_SIZE, static_cast<unsigned long long>(nSize));
    else
        SendReply(Reply::FILE_NOT_FOUND); // gone since the check
}

void CCommandSocket::OnDele(const std::string& strArgument)
{
    std::string strLocal;
    if (!PathAccepted(CheckFile(strArgument, FTP_DELETE, strLocal), Reply::FILE_NOT_FOUND))
        return;
    if (DeleteLocalFile(strLocal))
        SendReply(Reply::FILE_DELETED, strArgument.c_str());
    else
        SendReply(Reply::FILE_DELETE_FAILED, strArgument.c_str());
}

void CCommandSocket::OnMkd(const std::string& strArgument)
{
    std::string strLocal;
    int32_t nResult = Store().CheckDirectory(m_strUserName, strArgument, m_strCurrentDir, FTP_CREATE_DIR, strLocal);
    if (nResult == PATH_OK) {
        SendReply(Reply::DIRECTORY_EXISTS);
        return;
    }
    if (nResult == PATH_DENIED) {
        SendReply(Reply::MKD_DENIED);
        return;
    }
    // Create every missing folder above the new one; most already exist, so
    // their failures mean nothing.
    for (size_t nSlash = strLocal.find('/', 1); nSlash != std::string::npos; nSlash = strLocal.find('/', nSlash + 1))
        CreateLocalFolder(strLocal.substr(0, nSlash));
    SendReply(CreateLocalFolder(strLocal) ? Reply::DIRECTORY_CREATED : Reply::DIRECTORY_CREATE_FAILED);
}

void CCommandSocket::OnRmd(const std::string& strArgument)
{
    std::string strLocal;
    if (!PathAccepted(Store().CheckDirectory(m_strUserName, strArgument, m_strCurrentDir, FTP_DELETE, strLocal),
                      Reply::DIRECTORY_NOT_FOUND))
        return;
    switch (RemoveLocalFolder(strLocal)) {
    case ERemoveFolder::Removed:
        SendReply(Reply::DIRECTORY_DELETED);
        break;
    case ERemoveFolder::NotEmpty:
        SendReply(Reply::DIRECTORY_NOT_EMPTY);
        break;
    case ERemoveFolder::Failed:
        SendReply(Reply::DIRECTORY_DELETE_FAILED);
        break;
    }
}

void CCommandSocket::OnRnfr(const std::string& strArgument)
{
    std::string strLocal;
    if (CheckFile(strArgument, FTP_RENAME, strLocal) == PATH_OK) {
        m_strRenameSource = strLocal;
        m_bRenameFile = true;
        SendReply(Reply::FILE_RENAME_READY);
        return;
    }
    int32_t nResult = Store().CheckDirectory(m_strUserName, strArgument, m_strCurrentDir, FTP_RENAME, strLocal);
    if (nResult == PATH_OK) {
        m_strRenameSource = strLocal;
        m_bRenameFile = false;
        SendReply(Reply::DIRECTORY_RENAME_READY);
    } else if (nResult == PATH_DENIED) {
        SendReply(Reply::PERMISSION_DENIED);
    } else {
        SendReply(Reply::RENAME_SOURCE_NOT_FOUND);
    }
}

// The pending source stays after RNTO whatever happens; only the next RNFR
// replaces it.
void CCommandSocket::OnRnto(const std::string& strArgument)
{
    if (m_strRenameSource.empty()) {
        SendReply(Reply::BAD_SEQUENCE);
        return;
    }
    std::string strTarget;
    int32_t nResult = m_bRenameFile
        ? CheckFile(strArgument, FTP_RENAME, strTarget)
        : Store().CheckDirectory(m_strUserName, strArgument, m_strCurrentDir, FTP_RENAME, strTarget);
    if (nResult == PATH_OK) {
        SendReply(m_bRenameFile ? Reply::FILE_EXISTS : Reply::DIRECTORY_EXISTS);
    } else if (nResult == PATH_DENIED) {
        SendReply(Reply::PERMISSION_DENIED);
    } else if (MoveLocalPath(m_strRenameSource, strTarget)) {
        SendReply(m_bRenameFile ? Reply::FILE_RENAMED : Reply::DIRECTORY_RENAMED, m_strRenameSource.c_str());
    } else {
        SendReply(m_bRenameFile ? Reply::FILE_RENAME_FAILED : Reply::DIRECTORY_RENAME_FAILED,
                  m_strRenameSource.c_str());
    }
}
