#pragma once
#include <QFuture>

#include <string>

// A password verifier (CUser::SetPassword) costs tens of milliseconds and
// megabytes by design, so the window never makes one on its own thread: the
// work starts on a worker thread as soon as a password is known, and the
// window collects the result when it needs it.

// The stored value for this password: "" for an empty one (made at once),
// otherwise a fresh verifier made on a worker thread.
QFuture<std::string> StartPasswordVerifier(const std::string& strPlain);

// The finished stored value. While the worker is still busy the window keeps
// painting (a local event loop that holds back user input) with a busy
// cursor, so nothing can be clicked twice and nothing freezes.
std::string WaitForPasswordVerifier(const QFuture<std::string>& future);
