#include "platform/TlsSessionFamily.h"

#include <openssl/ssl.h>

#include <cstring>

namespace {

int FamilyTagIndex()
{
    static const int s_nIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return s_nIndex;
}

bool TicketTag(SSL_SESSION* pSession, TlsFamilyTag& tag)
{
    void* pData = nullptr;
    size_t nLength = 0;
    if (!pSession || !SSL_SESSION_get0_ticket_appdata(pSession, &pData, &nLength) || nLength != tag.size())
        return false;
    std::memcpy(tag.data(), pData, tag.size());
    return true;
}

// Called for every ticket the server is about to issue, before the session
// it stands for is cached or shared. A session resumed from a ticket already
// carries its family's tag (copies of a session keep it); only a full
// handshake's session gets the connection's new one.
int MarkTicket(SSL* pSsl, void* /*pArgument*/)
{
    SSL_SESSION* pSession = SSL_get_session(pSsl);
    TlsFamilyTag tag;
    if (!pSession || TicketTag(pSession, tag))
        return 1;
    auto* pNewTag = static_cast<const TlsFamilyTag*>(SSL_get_ex_data(pSsl, FamilyTagIndex()));
    if (!pNewTag)
        return 1;
    return SSL_SESSION_set1_ticket_appdata(pSession, pNewTag->data(), pNewTag->size());
}

// OpenSSL's own choices for each outcome of decrypting a ticket.
SSL_TICKET_RETURN UseTicket(SSL* /*pSsl*/, SSL_SESSION* /*pSession*/, const unsigned char* /*pKeyName*/,
                            size_t /*nKeyNameLength*/, SSL_TICKET_STATUS status, void* /*pArgument*/)
{
    switch (status) {
    case SSL_TICKET_SUCCESS:
        return SSL_TICKET_RETURN_USE;
    case SSL_TICKET_SUCCESS_RENEW:
        return SSL_TICKET_RETURN_USE_RENEW;
    case SSL_TICKET_EMPTY:
    case SSL_TICKET_NO_DECRYPT:
        return SSL_TICKET_RETURN_IGNORE_RENEW;
    default:
        return SSL_TICKET_RETURN_ABORT;
    }
}

} // namespace

void InstallSessionFamilies(ssl_ctx_st* pContext)
{
    SSL_CTX_set_session_ticket_cb(pContext, MarkTicket, UseTicket, nullptr);
}

void SetNewFamilyTag(ssl_st* pSsl, const TlsFamilyTag* pTag)
{
    SSL_set_ex_data(pSsl, FamilyTagIndex(), const_cast<TlsFamilyTag*>(pTag));
}

// Sessions resumed by identifier (TLS 1.2 without tickets) are the very
// session that was cached, so equal identifiers are one family too.
bool InSameFamily(const ssl_st* pFirst, const ssl_st* pSecond)
{
    SSL_SESSION* pFirstSession = SSL_get_session(pFirst);
    SSL_SESSION* pSecondSession = SSL_get_session(pSecond);
    if (!pFirstSession || !pSecondSession)
        return false;
    TlsFamilyTag firstTag, secondTag;
    bool bFirstTagged = TicketTag(pFirstSession, firstTag);
    bool bSecondTagged = TicketTag(pSecondSession, secondTag);
    if (bFirstTagged || bSecondTagged)
        return bFirstTagged && bSecondTagged && firstTag == secondTag;
    unsigned int nFirstLength = 0, nSecondLength = 0;
    const unsigned char* pFirstId = SSL_SESSION_get_id(pFirstSession, &nFirstLength);
    const unsigned char* pSecondId = SSL_SESSION_get_id(pSecondSession, &nSecondLength);
    return nFirstLength > 0 && nFirstLength == nSecondLength && std::memcmp(pFirstId, pSecondId, nFirstLength) == 0;
}
