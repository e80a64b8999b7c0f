#pragma once
#include "engine/EngineTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class CAccountStore;
class CTransferLimits;
struct SConfiguration;

// What both sockets of one connection share, reached by each directly: the
// accounts, the settings as they were when the connection started, the
// trace and the counters. The connection thread is the one implementation;
// every call comes from that thread.
class CConnectionContext
{
public:
    virtual const CAccountStore& Accounts() const = 0;
    // The extended settings as they were when this connection started.
    virtual const SConfiguration& Extensions() const = 0;
    // The rate caps of file transfers.
    virtual std::shared_ptr<CTransferLimits> TransferLimits() const = 0;

    // A line of this connection's trace; the connection's id goes in front
    // ("[%u] %s").
    virtual void Trace(ETraceType eType, const std::string& strText) = 0;

    // Bytes of a data connection: transfer progress (activity) and
    // statistics.
    virtual void NoteBytesSent(int64_t nBytes) = 0;
    virtual void NoteBytesReceived(int64_t nBytes) = 0;
    // Bytes of the control connection (COUNTER_BYTES_SENT or
    // COUNTER_BYTES_RECEIVED): statistics only. There a complete command line
    // is the activity, never a partial one or a reply.
    virtual void CountControlBytes(ECounterReport eDirection, int64_t nBytes) = 0;
    // A transfer's outcome; EVENT_NONE is not counted.
    virtual void CountTransferEvent(ETransferEvent eEvent) = 0;

protected:
    ~CConnectionContext() = default;
};
