#pragma once

// Runs the server in the foreground until SIGTERM or SIGINT; SIGHUP reloads
// the data files and the settings. Returns the process exit status.
int RunServer();
