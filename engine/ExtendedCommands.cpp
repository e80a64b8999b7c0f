// The extended commands (on with the Extensions setting): FEAT and OPTS,
// what the extensions in use are and the options a client may set; the
// listings in facts (MLSD, MLST) and in names (NLST), MDTM and APPE. The
// dispatcher has resolved and judged each one's place by its row, as for the
// base commands.
#include "engine/CommandHandlers.h"

#include "accounts/AccountStore.h"
#include "accounts/MachineListing.h"
#include "accounts/NameList.h"
#include "common/AsciiText.h"
#include "engine/CommandContext.h"
#include "engine/CommandTable.h"
#include "engine/FormatText.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"
#include "platform/FileSystem.h"

#include <cstring>

// The features of every set that is on for this connection (RFC 2389), one
// to a line after a space.
void OnFeat(CCommandContext& context, const SCommandRequest&)
{
    std::string strText = Reply::FEAT_FIRST;
    for (const SCommandSet* pSet : EnabledCommandSets(context.Host().Extensions())) {
        for (const char* pFeature : pSet->features) {
            strText.append("\r\n ").append(pFeature);
            if (std::strcmp(pFeature, MLST_FEATURE) == 0)
                strText.append(" ").append(DescribeFacts(context.Dialogue().m_nMachineFacts));
        }
    }
    strText.append("\r\n").append(Reply::FEAT_LAST);
    context.SendReply("%s", strText.c_str());
}

// OPTS UTF8 ON (names travel as the bytes they are on disk, which is UTF-8
// here, so it is always on) and OPTS MLST with the facts wanted (RFC 3659).
void OnOpts(CCommandContext& context, const SCommandRequest& request)
{
    const std::string& strArgument = request.strArgument;
    size_t nSpace = strArgument.find(' ');
    std::string strOption = strArgument.substr(0, nSpace);
    std::string strValue = nSpace == std::string::npos ? std::string() : strArgument.substr(nSpace + 1);
    if (EqualsNoCase(strOption, "UTF8")) {
        context.SendReply(strValue.empty() || EqualsNoCase(strValue, "ON") ? Reply::UTF8_ON : Reply::UTF8_STAYS_ON);
    } else if (EqualsNoCase(strOption, MLST_FEATURE)) {
        uint32_t& nFacts = context.Dialogue().m_nMachineFacts;
        nFacts = ParseFacts(strValue);
        std::string strFacts = ChosenFacts(nFacts);
        context.SendReply("%s%s%s", Reply::MLST_OPTIONS, strFacts.empty() ? "" : " ", strFacts.c_str());
    } else {
        context.SendReply(Reply::OPTION_NOT_UNDERSTOOD);
    }
}

// A folder only: a file is described by MLST.
void OnMlsd(CCommandContext& context, const SCommandRequest& request)
{
    SPathInfo info;
    if (!GetPathInfo(request.listing.strPhysical, info)) {
        context.SendReply(Reply::DIRECTORY_NOT_FOUND);
        return;
    }
    if (!info.bFolder) {
        context.SendReply(Reply::NOT_A_DIRECTORY);
        return;
    }
    StartTransfer(context, TRANSFER_LIST, FormatMachineListing(request.listing, context.Dialogue().m_nMachineFacts));
}

// The facts of one place on the control connection, under its virtual path.
void OnMlst(CCommandContext& context, const SCommandRequest& request)
{
    const SDialogue& dialogue = context.Dialogue();
    std::string strShown = CAccountStore::NormalizePath(dialogue.m_strCurrentDir, request.strArgument);
    std::string strFacts;
    if (!FormatMachineEntry(request.listing, dialogue.m_nMachineFacts, strShown, strFacts)) {
        context.SendReply(Reply::MLST_NOT_FOUND);
        return;
    }
    std::string strText = FormatText(Reply::MLST_FIRST, strShown.c_str());
    strText.append("\r\n ").append(strFacts).append("\r\n").append(Reply::MLST_LAST);
    context.SendReply("%s", strText.c_str());
}

// The time the check found: the file is not looked at again.
void OnMdtm(CCommandContext& context, const SCommandRequest& request)
{
    context.SendReply(Reply::MODIFICATION_TIME, MachineTime(request.placeInfo.tModified).c_str());
}

void OnNlst(CCommandContext& context, const SCommandRequest& request)
{
    StartTransfer(context, TRANSFER_LIST, FormatNameList(request.listing, request.strListed));
}

// An upload that adds to the end of the file, whatever its length then is; a
// restart offset does not apply.
void OnAppe(CCommandContext& context, const SCommandRequest& request)
{
    StartTransfer(context, TRANSFER_STORE, request.strPlace, true);
}
