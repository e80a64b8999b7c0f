#pragma once
#include <cstdint>

// Kinds of trace line handed to CServerEventSink::OnTraceLine.
enum ETraceType : int
{
    TRACE_SERVER = 0,
    TRACE_COMMAND = 1,
    TRACE_REPLY = 2,
    TRACE_ERROR = 3,
};

// What a connection thread reports to the engine (the counters message):
// bytes of either direction, and transfer outcomes.
enum ECounterReport : int
{
    COUNTER_BYTES_SENT = 0,
    COUNTER_BYTES_RECEIVED = 1,
    COUNTER_EVENT = 2,
};

// Transfer outcomes carried by COUNTER_EVENT. Each is counted in its own
// counter (CounterOfEvent); the numbers are the message's, not indexes.
enum ETransferEvent : int
{
    EVENT_NONE = 0, // an outcome that is not counted (a listing, a refusal)
    EVENT_FILE_DOWNLOADED = 2,
    EVENT_FILE_UPLOADED = 3,
    EVENT_DOWNLOAD_FAILED = 4,
    EVENT_UPLOAD_FAILED = 5,
};

// Requests a connection thread's sockets post to their own thread.
enum EConnectionControl : int
{
    CONTROL_RELEASE_DATA = 0,
    CONTROL_QUIT = 1,
};

// Indexes of CServerEventSink::OnCounter.
enum EServerCounter : int
{
    COUNTER_TOTAL_CONNECTIONS = 0,
    COUNTER_CURRENT_CONNECTIONS = 1,
    COUNTER_FILES_DOWNLOADED = 2,
    COUNTER_FILES_UPLOADED = 3,
    COUNTER_FAILED_DOWNLOADS = 4,
    COUNTER_FAILED_UPLOADS = 5,
    COUNTER_COUNT = 6,
};

// The OnCounter index that counts a transfer outcome; -1 for any other code.
inline constexpr int CounterOfEvent(ETransferEvent eEvent)
{
    switch (eEvent) {
    case EVENT_FILE_DOWNLOADED:
        return COUNTER_FILES_DOWNLOADED;
    case EVENT_FILE_UPLOADED:
        return COUNTER_FILES_UPLOADED;
    case EVENT_DOWNLOAD_FAILED:
        return COUNTER_FAILED_DOWNLOADS;
    case EVENT_UPLOAD_FAILED:
        return COUNTER_FAILED_UPLOADS;
    default:
        return -1;
    }
}
