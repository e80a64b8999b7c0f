#include "engine/CommandSocket.h"
#include "engine/CommandTable.h"

#include "engine/Replies.h"

#include <cstring>

namespace {

using EA = EArgument;
using EL = ELogin;
using EC = EPrecondition;
using EP = EPlace;

} // namespace

// The row of a base command under another verb: the X-variants that clients
// still send keep every rule of the command they stand for.
SCommand CCommandSocket::VariantOf(const char* pBaseVerb, const char* pVerb, const char* pHelp)
{
    for (const SCommand& command : BaseCommands().commands) {
        if (std::strcmp(command.pVerb, pBaseVerb) == 0) {
            SCommand variant = command;
            variant.pVerb = pVerb;
            variant.pHelp = pHelp;
            return variant;
        }
    }
    return {};
}

// The extended commands, on with the Extensions setting, in HELP's order
// after the base commands. FEAT and OPTS are answered before a login too:
// clients ask for the features before they log in, and neither says
// anything of an account.
const SCommandSet& CCommandSocket::ExtendedCommands()
{
    using S = CCommandSocket;
    static const SCommand s_Commands[] = {
        {"APPE", EA::Required, EL::Needed, EC::DataConnection, EP::File, FTP_UPLOAD, Reply::PERMISSION_DENIED,
         Reply::FILENAME_INVALID, &S::OnAppe, "Append to a file: APPE file-name"},
        {"EPRT", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnEprt,
         "Specify the client address and port: EPRT |protocol|address|port|"},
        {"EPSV", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnEpsv,
         "Set server in extended passive mode: EPSV [1 | 2 | ALL]"},
        {"FEAT", EA::Optional, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnFeat,
         "List the extensions in use: FEAT"},
        {"MDTM", EA::Required, EL::Needed, EC::None, EP::File, FTP_DOWNLOAD, Reply::PERMISSION_DENIED,
         Reply::FILE_NOT_FOUND, &S::OnMdtm, "Get the modification time of a file: MDTM file-name"},
        {"MLSD", EA::Optional, EL::Needed, EC::DataConnection, EP::Listing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &S::OnMlsd, "Get a directory listing of facts: MLSD [path-name]"},
        {"MLST", EA::Optional, EL::Needed, EC::None, EP::Listing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::MLST_NOT_FOUND, &S::OnMlst, "Get the facts of a file or directory: MLST [path-name]"},
        {"NLST", EA::Optional, EL::Needed, EC::DataConnection, EP::OptionListing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &S::OnNlst, "Get a list of names: NLST [path-name]"},
        {"OPTS", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnOpts,
         "Set an option: OPTS UTF8 ON | OPTS MLST fact;..."},
        VariantOf("CDUP", "XCUP", "Change to parent directory: XCUP"),
        VariantOf("CWD", "XCWD", "Change working directory: XCWD directory-name"),
        VariantOf("MKD", "XMKD", "Make directory: XMKD path-name"),
        VariantOf("PWD", "XPWD", "Get current directory: XPWD"),
        VariantOf("RMD", "XRMD", "Remove directory: XRMD path-name"),
    };
    // The MLST line names the facts; the connection marks those it chose.
    static const char* const s_Features[] = {"EPRT", "EPSV", "MDTM", MLST_FEATURE, "REST STREAM", "SIZE", "UTF8"};
    static const SCommandSet s_Set{s_Commands, s_Features};
    return s_Set;
}
