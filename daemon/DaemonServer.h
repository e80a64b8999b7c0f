#pragma once
#include "settings/Places.h"

// Runs the FTP server in the foreground until SIGTERM or SIGINT; SIGHUP
// reloads. Refuses to start (exit status 2, the reasons on standard error)
// when the settings or the data files have problems. The exit status.
int RunServer(const SPlaces& places);
