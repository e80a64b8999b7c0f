// FEAT and OPTS: what the extensions in use are, and the options a client
// may set; and whether the extensions word the base commands' replies as
// the RFCs do.
#include "engine/CommandSocket.h"

#include "accounts/MachineListing.h"
#include "common/AsciiText.h"
#include "engine/CommandTable.h"
#include "engine/ExtensionConfig.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"

#include <cstring>

bool CCommandSocket::RfcReplies() const
{
    return m_Host.Extensions().m_bExtensions;
}

// The features of every set that is on for this connection (RFC 2389), one
// to a line after a space.
void CCommandSocket::OnFeat(const SCommandRequest&)
{
    std::string strText = Reply::FEAT_FIRST;
    for (const SCommandSet* pSet : EnabledCommandSets()) {
        for (const char* pFeature : pSet->features) {
            strText.append("\r\n ").append(pFeature);
            if (std::strcmp(pFeature, MLST_FEATURE) == 0)
                strText.append(" ").append(DescribeFacts(m_nMachineFacts));
        }
    }
    strText.append("\r\n").append(Reply::FEAT_LAST);
    SendReply("%s", strText.c_str());
}

// OPTS UTF8 ON (names travel as the bytes they are on disk, which is UTF-8
// here, so it is always on) and OPTS MLST with the facts wanted (RFC 3659).
void CCommandSocket::OnOpts(const SCommandRequest& request)
{
    const std::string& strArgument = request.strArgument;
    size_t nSpace = strArgument.find(' ');
    std::string strOption = strArgument.substr(0, nSpace);
    std::string strValue = nSpace == std::string::npos ? std::string() : strArgument.substr(nSpace + 1);
    if (EqualsNoCase(strOption, "UTF8")) {
        SendReply(strValue.empty() || EqualsNoCase(strValue, "ON") ? Reply::UTF8_ON : Reply::UTF8_STAYS_ON);
    } else if (EqualsNoCase(strOption, MLST_FEATURE)) {
        m_nMachineFacts = ParseFacts(strValue);
        std::string strFacts = ChosenFacts(m_nMachineFacts);
        SendReply("%s%s%s", Reply::MLST_OPTIONS, strFacts.empty() ? "" : " ", strFacts.c_str());
    } else {
        SendReply(Reply::OPTION_NOT_UNDERSTOOD);
    }
}
