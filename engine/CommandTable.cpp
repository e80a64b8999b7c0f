#include "engine/CommandTable.h"

#include "accounts/MachineListing.h"
#include "engine/CommandHandlers.h"
#include "engine/ExtensionConfig.h"
#include "engine/Replies.h"

#include <cstring>

namespace {

using EA = EArgument;
using EL = ELogin;
using EC = EPrecondition;
using EP = EPlace;

// The row of a base command under another verb: the X-variants that clients
// still send keep every rule of the command they stand for.
SCommand VariantOf(const char* pBaseVerb, const char* pVerb, const char* pHelp)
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

} // namespace

// The commands in HELP's order. A path command names the right its place must grant and its two
// refusals; the dispatcher checks, in this order, the argument, the login,
// what must have come before, and the place, and only then runs the handler.
const SCommandSet& BaseCommands()
{
    static const SCommand s_Commands[] = {
        {"ABOR", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnAbor,
         "Abort transfer: ABOR"},
        {"BYE", EA::Optional, EL::NeededWithoutRfcReplies, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnQuit,
         "Logout or break the connection: BYE"},
        {"CDUP", EA::Optional, EL::Needed, EC::None, EP::ParentDir, FTP_NO_RIGHT, Reply::CWD_DENIED,
         Reply::CWD_NOT_FOUND, &OnCwd, "Change to parent directory: CDUP"},
        {"CWD", EA::Required, EL::Needed, EC::None, EP::WorkingDir, FTP_NO_RIGHT, Reply::CWD_DENIED,
         Reply::CWD_NOT_FOUND, &OnCwd, "Change working directory: CWD [directory-name]"},
        {"DELE", EA::Required, EL::Needed, EC::None, EP::File, FTP_DELETE, Reply::PERMISSION_DENIED,
         Reply::FILE_NOT_FOUND, &OnDele, "Delete file: DELE file-name"},
        {"DIR", EA::Optional, EL::Needed, EC::DataConnection, EP::OptionListing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &OnList, "Get directory listing: DIR [path-name]"},
        {"HELP", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnHelp,
         "Show help: HELP [command]"},
        {"LIST", EA::Optional, EL::Needed, EC::DataConnection, EP::OptionListing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &OnList, "Get directory listing: LIST [path-name]"},
        {"MKD", EA::Required, EL::Needed, EC::None, EP::NewFolder, FTP_CREATE_DIR, Reply::MKD_DENIED,
         Reply::DIRECTORY_EXISTS, &OnMkd, "Make directory: MKD path-name"},
        {"NOOP", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnNoop,
         "Do nothing: NOOP"},
        {"PASS", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnPass,
         "Supply a user password: PASS password"},
        {"PASV", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnPasv,
         "Set server in passive mode: PASV"},
        {"PORT", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnPort,
         "Specify the client port number: PORT a0,a1,a2,a3,a4,a5"},
        {"PWD", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnPwd,
         "Get current directory: PWD"},
        {"QUIT", EA::Optional, EL::NeededWithoutRfcReplies, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnQuit,
         "Logout or break the connection: QUIT"},
        {"REST", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnRest,
         "Set restart transfer marker: REST marker"},
        {"RETR", EA::Required, EL::Needed, EC::DataConnection, EP::File, FTP_DOWNLOAD, Reply::PERMISSION_DENIED,
         Reply::FILE_NOT_FOUND, &OnRetr, "Get file: RETR file-name"},
        {"RMD", EA::Required, EL::Needed, EC::None, EP::Folder, FTP_DELETE, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &OnRmd, "Remove directory: RMD path-name"},
        {"RNFR", EA::Required, EL::Needed, EC::None, EP::RenameSource, FTP_RENAME, Reply::PERMISSION_DENIED,
         Reply::RENAME_SOURCE_NOT_FOUND, &OnRnfr, "Specify old path name of file to be renamed: RNFR file-name"},
        {"RNTO", EA::Required, EL::Needed, EC::RenameSource, EP::RenameTarget, FTP_RENAME, Reply::PERMISSION_DENIED,
         nullptr, &OnRnto, "Specify new path name of file to be renamed: RNTO file-name"},
        {"SIZE", EA::Required, EL::Needed, EC::None, EP::File, FTP_DOWNLOAD, Reply::PERMISSION_DENIED,
         Reply::FILE_NOT_FOUND, &OnSize, "Get filesize: SIZE file-name"},
        {"STOR", EA::Required, EL::Needed, EC::DataConnection, EP::File, FTP_UPLOAD, Reply::PERMISSION_DENIED,
         Reply::FILENAME_INVALID, &OnStor, "Store file: STOR file-name"},
        {"SYST", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnSyst,
         "Get operating system type: SYST"},
        // The argument is not examined, but one is needed.
        {"TYPE", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnType,
         "Set filetype: TYPE [A | I]"},
        {"USER", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnUser,
         "Supply a username: USER username"},
    };
    static const SCommandSet s_Set{s_Commands, {}};
    return s_Set;
}

// The extended commands, on with the Extensions setting, in HELP's order
// after the base commands. FEAT and OPTS are answered before a login too:
// clients ask for the features before they log in, and neither says
// anything of an account.
const SCommandSet& ExtendedCommands()
{
    static const SCommand s_Commands[] = {
        {"APPE", EA::Required, EL::Needed, EC::DataConnection, EP::File, FTP_UPLOAD, Reply::PERMISSION_DENIED,
         Reply::FILENAME_INVALID, &OnAppe, "Append to a file: APPE file-name"},
        {"EPRT", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnEprt,
         "Specify the client address and port: EPRT |protocol|address|port|"},
        {"EPSV", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnEpsv,
         "Set server in extended passive mode: EPSV [1 | 2 | ALL]"},
        {"FEAT", EA::Optional, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnFeat,
         "List the extensions in use: FEAT"},
        {"MDTM", EA::Required, EL::Needed, EC::None, EP::File, FTP_DOWNLOAD, Reply::PERMISSION_DENIED,
         Reply::FILE_NOT_FOUND, &OnMdtm, "Get the modification time of a file: MDTM file-name"},
        {"MLSD", EA::Optional, EL::Needed, EC::DataConnection, EP::Listing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &OnMlsd, "Get a directory listing of facts: MLSD [path-name]"},
        {"MLST", EA::Optional, EL::Needed, EC::None, EP::Listing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::MLST_NOT_FOUND, &OnMlst, "Get the facts of a file or directory: MLST [path-name]"},
        {"NLST", EA::Optional, EL::Needed, EC::DataConnection, EP::OptionListing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &OnNlst, "Get a list of names: NLST [path-name]"},
        {"OPTS", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnOpts,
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

// On when a certificate and its key are loaded. All four may come before
// the login: a client secures the connection before it sends its password.
const SCommandSet& TlsCommands()
{
    static const SCommand s_Commands[] = {
        {"AUTH", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnAuth,
         "Secure the control connection with TLS: AUTH TLS"},
        {"PBSZ", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnPbsz,
         "Set the protection buffer size (0 with TLS): PBSZ 0"},
        {"PROT", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnProt,
         "Set the protection of data connections, clear or private: PROT [C | P]"},
        {"CCC", EA::Optional, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &OnCcc,
         "Clear the command channel (refused here): CCC"},
    };
    static const char* const s_Features[] = {"AUTH TLS", "PBSZ", "PROT"};
    static const SCommandSet s_Set{s_Commands, s_Features};
    return s_Set;
}

std::vector<const SCommandSet*> EnabledCommandSets(const SConfiguration& configuration)
{
    std::vector<const SCommandSet*> sets{&BaseCommands()};
    if (configuration.m_bExtensions)
        sets.push_back(&ExtendedCommands());
    if (configuration.IsTlsOn())
        sets.push_back(&TlsCommands());
    return sets;
}

const SCommand* FindCommand(const SConfiguration& configuration, std::string_view strVerb)
{
    for (const SCommandSet* pSet : EnabledCommandSets(configuration)) {
        for (const SCommand& command : pSet->commands) {
            if (strVerb == command.pVerb)
                return &command;
        }
    }
    return nullptr;
}
