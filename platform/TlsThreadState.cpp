#include "platform/TlsThreadState.h"

#include <openssl/crypto.h>

void ReleaseThreadTlsState()
{
    OPENSSL_thread_stop();
}
