#pragma once
#include "engine/TransferSocket.h"

#include <string>

class CCommandContext;
struct SCommandRequest;

// The handlers of the command table, by family: each does its command's work
// once the dispatcher's checks have passed, through the session's
// CCommandContext only. The X-variants run the handlers of the commands
// they stand for.

// General (GeneralCommands.cpp): login, farewell, HELP and the working
// directory.
void OnUser(CCommandContext& context, const SCommandRequest& request);
void OnPass(CCommandContext& context, const SCommandRequest& request);
void OnQuit(CCommandContext& context, const SCommandRequest& request);
void OnHelp(CCommandContext& context, const SCommandRequest& request);
void OnNoop(CCommandContext& context, const SCommandRequest& request);
void OnSyst(CCommandContext& context, const SCommandRequest& request);
void OnType(CCommandContext& context, const SCommandRequest& request);
void OnPwd(CCommandContext& context, const SCommandRequest& request);
void OnCwd(CCommandContext& context, const SCommandRequest& request);

// Files and folders (FileCommands.cpp).
void OnList(CCommandContext& context, const SCommandRequest& request);
void OnRetr(CCommandContext& context, const SCommandRequest& request);
void OnStor(CCommandContext& context, const SCommandRequest& request);
void OnSize(CCommandContext& context, const SCommandRequest& request);
void OnDele(CCommandContext& context, const SCommandRequest& request);
void OnMkd(CCommandContext& context, const SCommandRequest& request);
void OnRmd(CCommandContext& context, const SCommandRequest& request);
void OnRnfr(CCommandContext& context, const SCommandRequest& request);
void OnRnto(CCommandContext& context, const SCommandRequest& request);

// The data connection's set-up and ABOR (DataSetUpCommands.cpp), and the
// start of a transfer that the transfer commands of every family share.
void OnPort(CCommandContext& context, const SCommandRequest& request);
void OnPasv(CCommandContext& context, const SCommandRequest& request);
void OnEpsv(CCommandContext& context, const SCommandRequest& request);
void OnEprt(CCommandContext& context, const SCommandRequest& request);
void OnRest(CCommandContext& context, const SCommandRequest& request);
void OnAbor(CCommandContext& context, const SCommandRequest& request);
void StartTransfer(CCommandContext& context, ETransferKind eKind, const std::string& strData, bool bAppend = false);

// The extended commands (ExtendedCommands.cpp): FEAT and OPTS, the listings
// in facts and names, MDTM and APPE.
void OnFeat(CCommandContext& context, const SCommandRequest& request);
void OnOpts(CCommandContext& context, const SCommandRequest& request);
void OnMlsd(CCommandContext& context, const SCommandRequest& request);
void OnMlst(CCommandContext& context, const SCommandRequest& request);
void OnMdtm(CCommandContext& context, const SCommandRequest& request);
void OnNlst(CCommandContext& context, const SCommandRequest& request);
void OnAppe(CCommandContext& context, const SCommandRequest& request);

// TLS (TlsCommands.cpp).
void OnAuth(CCommandContext& context, const SCommandRequest& request);
void OnPbsz(CCommandContext& context, const SCommandRequest& request);
void OnProt(CCommandContext& context, const SCommandRequest& request);
void OnCcc(CCommandContext& context, const SCommandRequest& request);
