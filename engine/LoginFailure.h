#pragma once
#include "engine/Replies.h"

// Why a login was refused: the reason of the failed-login trace line.
enum class ELoginFailure
{
    WrongPassword,
    UnknownUser,
    AccountDisabled,
    AddressBlocked, // the address is banned
    TlsRequired,    // USER or PASS before AUTH TLS under RequireTls
};

inline const char* LoginFailureText(ELoginFailure eReason)
{
    switch (eReason) {
    case ELoginFailure::WrongPassword:
        return TraceText::WRONG_PASSWORD;
    case ELoginFailure::UnknownUser:
        return TraceText::UNKNOWN_USER;
    case ELoginFailure::AccountDisabled:
        return TraceText::ACCOUNT_DISABLED;
    case ELoginFailure::AddressBlocked:
        return TraceText::ADDRESS_BLOCKED;
    case ELoginFailure::TlsRequired:
        return TraceText::TLS_REQUIRED;
    }
    return TraceText::WRONG_PASSWORD;
}

// Guesses: what counts towards a ban. A refusal for the address itself or
// for the lack of TLS guesses nothing.
inline bool IsGuess(ELoginFailure eReason)
{
    return eReason == ELoginFailure::WrongPassword || eReason == ELoginFailure::UnknownUser ||
           eReason == ELoginFailure::AccountDisabled;
}
