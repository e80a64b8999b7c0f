// The extended commands that read or add to files and folders: the
// listings in facts (MLSD, MLST) and in names (NLST), MDTM and APPE. The
// dispatcher has resolved and judged each one's place by its row, as for the
// base commands.
#include "engine/CommandSocket.h"

#include "accounts/MachineListing.h"
#include "accounts/NameList.h"
#include "engine/CommandTable.h"
#include "engine/FormatText.h"
#include "engine/Replies.h"
#include "engine/TransferSocket.h"
#include "platform/FileSystem.h"

// A folder only: a file is described by MLST.
void CCommandSocket::OnMlsd(const SCommandRequest& request)
{
    SPathInfo info;
    if (!GetPathInfo(request.listing.strPhysical, info)) {
        SendReply(Reply::DIRECTORY_NOT_FOUND);
        return;
    }
    if (!info.bFolder) {
        SendReply(Reply::NOT_A_DIRECTORY);
        return;
    }
    StartTransfer(TRANSFER_LIST, FormatMachineListing(request.listing, m_nMachineFacts));
}

// The facts of one place on the control connection, under its virtual path.
void CCommandSocket::OnMlst(const SCommandRequest& request)
{
    std::string strShown = CAccountStore::NormalizePath(m_strCurrentDir, request.strArgument);
    std::string strFacts;
    if (!FormatMachineEntry(request.listing, m_nMachineFacts, strShown, strFacts)) {
        SendReply(Reply::MLST_NOT_FOUND);
        return;
    }
    std::string strText = FormatText(Reply::MLST_FIRST, strShown.c_str());
    strText.append("\r\n ").append(strFacts).append("\r\n").append(Reply::MLST_LAST);
    SendReply("%s", strText.c_str());
}

// The time the check found: the file is not looked at again.
void CCommandSocket::OnMdtm(const SCommandRequest& request)
{
    SendReply(Reply::MODIFICATION_TIME, MachineTime(request.placeInfo.tModified).c_str());
}

void CCommandSocket::OnNlst(const SCommandRequest& request)
{
    StartTransfer(TRANSFER_LIST, FormatNameList(request.listing, request.strListed));
}

// An upload that adds to the end of the file, whatever its length then is; a
// restart offset does not apply.
void CCommandSocket::OnAppe(const SCommandRequest& request)
{
    StartTransfer(TRANSFER_STORE, request.strPlace, true);
}
