#include "engine/CommandTable.h"

#include "engine/CommandSocket.h"
#include "engine/ExtensionConfig.h"
#include "engine/Replies.h"
#include "engine/SessionHost.h"

namespace {

using EA = EArgument;
using EL = ELogin;
using EC = EPrecondition;
using EP = EPlace;

} // namespace

// The commands in HELP's order. A path command names the right its place must grant and its two
// refusals; the dispatcher checks, in this order, the argument, the login,
// what must have come before, and the place, and only then runs the handler.
const SCommandSet& CCommandSocket::BaseCommands()
{
    using S = CCommandSocket;
    static const SCommand s_Commands[] = {
        {"ABOR", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnAbor,
         "Abort transfer: ABOR"},
        {"BYE", EA::Optional, EL::NeededWithoutRfcReplies, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnQuit,
         "Logout or break the connection: BYE"},
        {"CDUP", EA::Optional, EL::Needed, EC::None, EP::ParentDir, FTP_NO_RIGHT, Reply::CWD_DENIED, Reply::CWD_NOT_FOUND,
         &S::OnCwd, "Change to parent directory: CDUP"},
        {"CWD", EA::Required, EL::Needed, EC::None, EP::WorkingDir, FTP_NO_RIGHT, Reply::CWD_DENIED, Reply::CWD_NOT_FOUND,
         &S::OnCwd, "Change working directory: CWD [directory-name]"},
        {"DELE", EA::Required, EL::Needed, EC::None, EP::File, FTP_DELETE, Reply::PERMISSION_DENIED, Reply::FILE_NOT_FOUND,
         &S::OnDele, "Delete file: DELE file-name"},
        {"DIR", EA::Optional, EL::Needed, EC::DataConnection, EP::OptionListing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &S::OnList, "Get directory listing: DIR [path-name]"},
        {"HELP", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnHelp,
         "Show help: HELP [command]"},
        {"LIST", EA::Optional, EL::Needed, EC::DataConnection, EP::OptionListing, FTP_LIST, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &S::OnList, "Get directory listing: LIST [path-name]"},
        {"MKD", EA::Required, EL::Needed, EC::None, EP::NewFolder, FTP_CREATE_DIR, Reply::MKD_DENIED, Reply::DIRECTORY_EXISTS,
         &S::OnMkd, "Make directory: MKD path-name"},
        {"NOOP", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnNoop,
         "Do nothing: NOOP"},
        {"PASS", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnPass,
         "Supply a user password: PASS password"},
        {"PASV", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnPasv,
         "Set server in passive mode: PASV"},
        {"PORT", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnPort,
         "Specify the client port number: PORT a0,a1,a2,a3,a4,a5"},
        {"PWD", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnPwd,
         "Get current directory: PWD"},
        {"QUIT", EA::Optional, EL::NeededWithoutRfcReplies, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnQuit,
         "Logout or break the connection: QUIT"},
        {"REST", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnRest,
         "Set restart transfer marker: REST marker"},
        {"RETR", EA::Required, EL::Needed, EC::DataConnection, EP::File, FTP_DOWNLOAD, Reply::PERMISSION_DENIED,
         Reply::FILE_NOT_FOUND, &S::OnRetr, "Get file: RETR file-name"},
        {"RMD", EA::Required, EL::Needed, EC::None, EP::Folder, FTP_DELETE, Reply::PERMISSION_DENIED,
         Reply::DIRECTORY_NOT_FOUND, &S::OnRmd, "Remove directory: RMD path-name"},
        {"RNFR", EA::Required, EL::Needed, EC::None, EP::RenameSource, FTP_RENAME, Reply::PERMISSION_DENIED,
         Reply::RENAME_SOURCE_NOT_FOUND, &S::OnRnfr, "Specify old path name of file to be renamed: RNFR file-name"},
        {"RNTO", EA::Required, EL::Needed, EC::RenameSource, EP::RenameTarget, FTP_RENAME, Reply::PERMISSION_DENIED, nullptr,
         &S::OnRnto, "Specify new path name of file to be renamed: RNTO file-name"},
        {"SIZE", EA::Required, EL::Needed, EC::None, EP::File, FTP_DOWNLOAD, Reply::PERMISSION_DENIED, Reply::FILE_NOT_FOUND,
         &S::OnSize, "Get filesize: SIZE file-name"},
        {"STOR", EA::Required, EL::Needed, EC::DataConnection, EP::File, FTP_UPLOAD, Reply::PERMISSION_DENIED,
         Reply::FILENAME_INVALID, &S::OnStor, "Store file: STOR file-name"},
        {"SYST", EA::Optional, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnSyst,
         "Get operating system type: SYST"},
        // The argument is not examined, but one is needed.
        {"TYPE", EA::Required, EL::Needed, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnType,
         "Set filetype: TYPE [A | I]"},
        {"USER", EA::Required, EL::NotNeeded, EC::None, EP::None, FTP_NO_RIGHT, nullptr, nullptr, &S::OnUser,
         "Supply a username: USER username"},
    };
    static const SCommandSet s_Set{s_Commands, {}};
    return s_Set;
}

std::vector<const SCommandSet*> CCommandSocket::EnabledCommandSets() const
{
    std::vector<const SCommandSet*> sets{&BaseCommands()};
    const SConfiguration& extensions = m_Host.Extensions();
    if (extensions.m_bExtensions)
        sets.push_back(&ExtendedCommands());
    if (extensions.IsTlsOn())
        sets.push_back(&TlsCommands());
    return sets;
}

const SCommand* CCommandSocket::FindCommand(std::string_view strVerb) const
{
    for (const SCommandSet* pSet : EnabledCommandSets()) {
        for (const SCommand& command : pSet->commands) {
            if (strVerb == command.pVerb)
                return &command;
        }
    }
    return nullptr;
}
