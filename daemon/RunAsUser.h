#pragma once
#include "settings/SettingsRead.h"

#include <string>
#include <vector>

// RunAsUser: the local user the headless program serves as once its
// listeners are bound and its data files, trace and ban socket are open.
// Empty: the user it was started as. A name that is no local user is a
// mistake of the settings (their table checks it).

// FALSE, with what to do, when this process cannot become the user: it is
// someone else and not root. Said before anything is started.
bool CanBecomeRunAsUser(const std::string& strUser, std::string& strError);

// Becomes that user (nothing when it is empty, or when the process is that
// user already). First the files in keptOpen, which the server goes on using
// (the trace file it reopens at SIGHUP, the ban socket), are given to it.
// FALSE with a message that says what failed.
bool BecomeRunAsUser(const std::string& strUser, const std::vector<std::string>& keptOpen, std::string& strError);

// The --check-config line.
std::string RunAsUserLine(const SSettingsRead& read);
