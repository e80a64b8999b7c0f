#pragma once

class CServerEngine;
struct CAppSettings;

// Checks the settings of secure and modern FTP, hands what they turn on to
// the engine for the connections made from now on, and traces every problem
// as an error line ("<settings>: <what is wrong>"). Both programs call it
// when they start the server and when they reload the settings.
void ApplyConfiguration(CServerEngine& engine, const CAppSettings& settings);
