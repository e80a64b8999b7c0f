#pragma once
#include <string>

// Reads a new password: from the terminal, asked twice without echo, when
// standard input is one; otherwise the first line of standard input (for
// scripts: `printf '%s\n' "$pw" | quorix-ftpd user passwd NAME`). FALSE with
// a message when none was given, the two entries differ or the input was
// interrupted. The caller wipes the result once it is hashed.
bool ReadNewPassword(std::string& strPassword, std::string& strError);

// Overwrites the text's bytes before it is released.
void WipeText(std::string& strText);
