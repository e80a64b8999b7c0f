// The commands that read or change files and folders. The dispatcher has
// resolved each one's place and judged its right; what is left here is the
// work and its reply.
#include "engine/CommandSocket.h"

#include "accounts/ListingText.h"
#include "engine/CommandTable.h"
#include "engine/QuotedPath.h"
#include "engine/Replies.h"
#include "engine/TransferSocket.h"
#include "platform/FileSystem.h"

#include <ctime>

// LIST and DIR.
void CCommandSocket::OnList(const SCommandRequest& request)
{
    StartTransfer(TRANSFER_LIST, FormatListing(request.listing, ::time(nullptr)));
}

void CCommandSocket::OnRetr(const SCommandRequest& request)
{
    StartTransfer(TRANSFER_RETRIEVE, request.strPlace);
}

// An existing file is replaced, or continued at the restart offset.
void CCommandSocket::OnStor(const SCommandRequest& request)
{
    StartTransfer(TRANSFER_STORE, request.strPlace);
}

// The size the check found: the file is not looked at again.
void CCommandSocket::OnSize(const SCommandRequest& request)
{
    SendReply(Reply::FILE_SIZE, static_cast<unsigned long long>(request.placeInfo.nSize));
}

void CCommandSocket::OnDele(const SCommandRequest& request)
{
    if (DeleteLocalFile(request.strPlace))
        SendReply(Reply::FILE_DELETED, request.strArgument.c_str());
    else
        SendReply(Reply::FILE_DELETE_FAILED, request.strArgument.c_str());
}

// Extended mode answers a success with 257 and the new folder's virtual
// path (RFC 959); clients that wait for it otherwise take the 250 for a
// failure.
void CCommandSocket::OnMkd(const SCommandRequest& request)
{
    const std::string& strLocal = request.strPlace;
    // With every missing folder above it; a failure leaves none of them.
    if (!CreateFolderPath(strLocal))
        SendReply(Reply::DIRECTORY_CREATE_FAILED);
    else if (RfcReplies())
        SendReply(Reply::DIRECTORY_CREATED_RFC,
                  QuotedPath(CAccountStore::NormalizePath(m_strCurrentDir, request.strArgument)).c_str());
    else
        SendReply(Reply::DIRECTORY_CREATED);
}

void CCommandSocket::OnRmd(const SCommandRequest& request)
{
    switch (RemoveLocalFolder(request.strPlace)) {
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

void CCommandSocket::OnRnfr(const SCommandRequest& request)
{
    m_strRenameSource = request.strPlace;
    m_strRenameSourcePath = CAccountStore::NormalizePath(m_strCurrentDir, request.strArgument);
    m_bRenameFile = !request.bFolder;
    SendReply(m_bRenameFile ? Reply::FILE_RENAME_READY : Reply::DIRECTORY_RENAME_READY);
}

// The pending source stays after RNTO whatever happens; only the next RNFR
// replaces it. The replies name the source by its local path, except in
// extended mode, which never tells a client where a grant lies on disk and
// names it by the client's path.
void CCommandSocket::OnRnto(const SCommandRequest& request)
{
    const char* pSource = (RfcReplies() ? m_strRenameSourcePath : m_strRenameSource).c_str();
    if (MoveLocalPath(m_strRenameSource, request.strPlace))
        SendReply(m_bRenameFile ? Reply::FILE_RENAMED : Reply::DIRECTORY_RENAMED, pSource);
    else
        SendReply(m_bRenameFile ? Reply::FILE_RENAME_FAILED : Reply::DIRECTORY_RENAME_FAILED, pSource);
}
