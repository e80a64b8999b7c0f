#include "engine/TransferSocket.h"

#include "engine/CommandSocket.h"

CTransferSocket::CTransferSocket(CCommandSocket* pControlSocket, int nKind)
    : CAsyncSocket(pControlSocket->Loop()), m_nKind(nKind), m_pControlSocket(pControlSocket)
{
}

CTransferSocket::~CTransferSocket() = default;
