// Any bytes as users.dat: the reader must neither crash nor hang, and what
// it keeps must write back to bytes that read the same again.
#include "accounts/AccountStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::string strData(reinterpret_cast<const char*>(pData), nSize);
    std::vector<CUser> users;
    CAccountStore::ParseUsers(strData, users);

    std::string strWritten = CAccountStore::FormatUsers(users);
    std::vector<CUser> again;
    if (!CAccountStore::ParseUsers(strWritten, again) || again.size() != users.size())
        std::abort();
    if (CAccountStore::FormatUsers(again) != strWritten)
        std::abort();
    return 0;
}
