#pragma once
#include <string>

// The system's text for an error number ("No space left on device"), in the
// C locale's words, safe on any thread.
std::string SystemErrorText(int nError);
