#pragma once
#include <array>
#include <cstdint>

struct ssl_ctx_st;
struct ssl_st;

// A family is a full TLS handshake and every session resumed from it. The
// server marks each session ticket it issues with the family's tag (random
// bytes made at the full handshake), so that it can tell later whether a
// data connection resumed its control connection's session: with TLS 1.3
// every ticket is a session of its own, with an identifier of its own, so
// comparing identifiers tells nothing there.
using TlsFamilyTag = std::array<uint8_t, 16>;

// Makes every ticket issued through this context carry its family's tag.
void InstallSessionFamilies(ssl_ctx_st* pContext);

// Names the family that a full handshake on this connection starts; the tag
// must outlive the connection.
void SetNewFamilyTag(ssl_st* pSsl, const TlsFamilyTag* pTag);

// TRUE when both connections' sessions belong to one family.
bool InSameFamily(const ssl_st* pFirst, const ssl_st* pSecond);
