#pragma once
#include "platform/AsyncSocket.h"

#include <cstdint>
#include <string>

class CCommandSocket;

enum : int
{
    TRANSFER_NONE = -1,
    TRANSFER_LIST = 0,
    TRANSFER_RETRIEVE = 1,
    TRANSFER_STORE = 2,
};

enum : int
{
    STATE_IDLE = 0,
    STATE_SENDING_LIST = 1,
    STATE_SENDING_FILE = 2,
    STATE_RECEIVING_FILE = 3,
    STATE_CONNECT_FAILED = 4,
};

// The data connection of one transfer.
class CTransferSocket : public CAsyncSocket
{
public:
    CTransferSocket(CCommandSocket* pControlSocket, int nKind);
    ~CTransferSocket() override;

    int m_nState = STATE_IDLE;
    int m_nKind;
    CCommandSocket* m_pControlSocket;
};
