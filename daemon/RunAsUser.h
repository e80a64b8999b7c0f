#pragma once
#include "engine/ExtensionConfig.h"

#include <string>
#include <vector>

// RunAsUser: the local user the headless program serves as once its
// listeners are bound and its data files and trace are open. Empty: the
// user it was started as.

// Becomes that user (nothing when it is empty, or when the process is that
// user already); FALSE with a message that says what to do.
bool BecomeRunAsUser(const std::string& strUser, std::string& strError);

// The --check-config line; a user that does not exist is a problem.
std::string RunAsUserLine(const std::string& strUser, std::vector<SConfigurationProblem>& problems);
