// The commands that read or change files and folders. The dispatcher has
// resolved each one's place and judged its right; what is left here is the
// work and its reply.
#include "engine/CommandHandlers.h"

#include "accounts/AccountStore.h"
#include "accounts/ListingText.h"
#include "engine/CommandContext.h"
#include "engine/CommandTable.h"
#include "engine/QuotedPath.h"
#include "engine/Replies.h"
#include "platform/FileSystem.h"

#include <ctime>

// LIST and DIR.
void OnList(CCommandContext& context, const SCommandRequest& request)
{
    StartTransfer(context, TRANSFER_LIST, FormatListing(request.listing, ::time(nullptr)));
}

void OnRetr(CCommandContext& context, const SCommandRequest& request)
{
    StartTransfer(context, TRANSFER_RETRIEVE, request.strPlace);
}

// An existing file is replaced, or continued at the restart offset.
void OnStor(CCommandContext& context, const SCommandRequest& request)
{
    StartTransfer(context, TRANSFER_STORE, request.strPlace);
}

// The size the check found: the file is not looked at again.
void OnSize(CCommandContext& context, const SCommandRequest& request)
{
    context.SendReply(Reply::FILE_SIZE, static_cast<unsigned long long>(request.placeInfo.nSize));
}

void OnDele(CCommandContext& context, const SCommandRequest& request)
{
    if (DeleteLocalFile(request.strPlace))
        context.SendReply(Reply::FILE_DELETED, request.strArgument.c_str());
    else
        context.SendReply(Reply::FILE_DELETE_FAILED, request.strArgument.c_str());
}

// Extended mode answers a success with 257 and the new folder's virtual
// path (RFC 959); clients that wait for it otherwise take the 250 for a
// failure.
void OnMkd(CCommandContext& context, const SCommandRequest& request)
{
    const std::string& strLocal = request.strPlace;
    // With every missing folder above it; a failure leaves none of them.
    if (!CreateFolderPath(strLocal))
        context.SendReply(Reply::DIRECTORY_CREATE_FAILED);
    else if (context.RfcReplies())
        context.SendReply(
            Reply::DIRECTORY_CREATED_RFC,
            QuotedPath(CAccountStore::NormalizePath(context.Dialogue().m_strCurrentDir, request.strArgument)).c_str());
    else
        context.SendReply(Reply::DIRECTORY_CREATED);
}

void OnRmd(CCommandContext& context, const SCommandRequest& request)
{
    switch (RemoveLocalFolder(request.strPlace)) {
    case ERemoveFolder::Removed:
        context.SendReply(Reply::DIRECTORY_DELETED);
        break;
    case ERemoveFolder::NotEmpty:
        context.SendReply(Reply::DIRECTORY_NOT_EMPTY);
        break;
    case ERemoveFolder::Failed:
        context.SendReply(Reply::DIRECTORY_DELETE_FAILED);
        break;
    }
}

void OnRnfr(CCommandContext& context, const SCommandRequest& request)
{
    SDialogue& dialogue = context.Dialogue();
    dialogue.m_strRenameSource = request.strPlace;
    dialogue.m_strRenameSourcePath = CAccountStore::NormalizePath(dialogue.m_strCurrentDir, request.strArgument);
    dialogue.m_bRenameFile = !request.bFolder;
    context.SendReply(dialogue.m_bRenameFile ? Reply::FILE_RENAME_READY : Reply::DIRECTORY_RENAME_READY);
}

// The pending source stays after RNTO whatever happens; only the next RNFR
// replaces it. The replies name the source by its local path, except in
// extended mode, which never tells a client where a grant lies on disk and
// names it by the client's path.
void OnRnto(CCommandContext& context, const SCommandRequest& request)
{
    const SDialogue& dialogue = context.Dialogue();
    const char* pSource = (context.RfcReplies() ? dialogue.m_strRenameSourcePath : dialogue.m_strRenameSource).c_str();
    if (MoveLocalPath(dialogue.m_strRenameSource, request.strPlace))
        context.SendReply(dialogue.m_bRenameFile ? Reply::FILE_RENAMED : Reply::DIRECTORY_RENAMED, pSource);
    else
        context.SendReply(dialogue.m_bRenameFile ? Reply::FILE_RENAME_FAILED : Reply::DIRECTORY_RENAME_FAILED, pSource);
}
