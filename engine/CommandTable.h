#pragma once
#include "accounts/AccountStore.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CCommandContext;
struct SConfiguration;

// How a command takes its argument.
enum class EArgument
{
    Optional,
    Required, // refused when empty ("501 Syntax error: Invalid number of parameters.")
};

enum class ELogin
{
    Needed, // refused before a login ("530 Please login with USER and PASS.")
    NotNeeded,
    // Needed only while the replies are the product's own: where they are
    // the RFCs', a client may leave at any time (QUIT and BYE).
    NeededWithoutRfcReplies,
};

// What the command needs to have come before it; when it has not:
// "503 Bad sequence of commands.".
enum class EPrecondition
{
    None,
    DataConnection, // a PORT or a PASV since the last transfer
    RenameSource,   // a successful RNFR
};

// The place a command acts on, and how the dispatcher resolves and checks it
// (with the row's right) before the handler runs.
enum class EPlace
{
    None,       // the command names no place
    WorkingDir, // the folder to change into (the store's ChangeDirectory)
    ParentDir,  // the same for ".."
    Listing,    // what LIST shows: a file, else a folder; none: the working directory
    // The same after any leading option words of ls ("-la") that name no
    // entry, as clients send them to LIST and NLST.
    OptionListing,
    File,         // an existing file; for an upload, a name in an existing folder
    Folder,       // an existing folder
    NewFolder,    // a folder that does not exist yet
    RenameSource, // an existing file, else an existing folder
    RenameTarget, // a free name of the same kind as the rename source
};

// No right is asked of the place.
inline constexpr int32_t FTP_NO_RIGHT = 0;

// What the dispatcher hands a handler.
struct SCommandRequest
{
    explicit SCommandRequest(const std::string& strArg) : strArgument(strArg) {}

    const std::string& strArgument;
    // The resolved place: a local path, or for WorkingDir and ParentDir the
    // new virtual working directory.
    std::string strPlace;
    // File: what the file was when it was checked (its size, its time).
    SPathInfo placeInfo;
    // RenameSource: the place is a folder.
    bool bFolder = false;
    // Listing: what to list, and the argument that named it (without the
    // option words of OptionListing).
    SListingPlace listing;
    std::string strListed;
};

// One row of the command table: the command and its rules. Adding a command
// is one row and one handler.
struct SCommand
{
    const char* pVerb;
    EArgument eArgument;
    ELogin eLogin;
    EPrecondition ePrecondition;
    EPlace ePlace;
    // The right the place must grant (FTP_DOWNLOAD ... FTP_LIST, or
    // FTP_NO_RIGHT). WorkingDir and ParentDir say none: changing into a
    // folder asks for its download right inside ChangeDirectory.
    int32_t nRight;
    // The replies when the right is missing and when the place does not fit
    // (missing, or for a new folder already there); formats with the
    // client's path as "%s" for WorkingDir and ParentDir. Null where the
    // command names no place, and for RenameTarget's second, which says
    // what is already there.
    const char* pDenied;
    const char* pUnfit;
    void (*pHandler)(CCommandContext& context, const SCommandRequest& request);
    const char* pHelp;
};

// Commands that are switched on together, and the lines FEAT lists for them
// (RFC 2389). The base set is always on; the others only when this
// connection's settings say so.
struct SCommandSet
{
    std::span<const SCommand> commands;
    std::span<const char* const> features;
};

// The command sets: the base commands, the extended ones (on with the
// Extensions setting) and those of TLS (on with a certificate).
const SCommandSet& BaseCommands();
const SCommandSet& ExtendedCommands();
const SCommandSet& TlsCommands();
// The sets a connection's settings switch on, in HELP's order.
std::vector<const SCommandSet*> EnabledCommandSets(const SConfiguration& configuration);
// The row of a verb given in upper case among them; null when none.
const SCommand* FindCommand(const SConfiguration& configuration, std::string_view strVerb);
