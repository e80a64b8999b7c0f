#pragma once
#include "engine/ExtensionConfig.h"
#include "tests/protocol/ProtocolFixture.h"
#include "tests/support/TextLines.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// How a transfer's data connection is set up.
enum class EDataMode
{
    Epsv, // the client connects to the port EPSV announced
    Eprt, // the server connects to the client's listener named by EPRT
};

// The protocol server with the extended commands on, listening on
// 127.0.0.1 and ::1 (one port for both).
class ExtendedTest : public ProtocolTest
{
protected:
    void SetUp() override;

    // Replaces the configuration (Extensions=1, both loopback addresses,
    // unless the change says otherwise); connections made afterwards use
    // it. With bRestart the server starts again, so that the listeners
    // follow it.
    void Configure(const std::function<void(SConfiguration&)>& change, bool bRestart = false);

    // Connects to the host and logs in.
    std::unique_ptr<CLineClient> LogInAt(const std::string& strHost, const std::string& strUser = "anna");
    std::unique_ptr<CLineClient> ConnectTo(const std::string& strHost, std::string* pstrGreeting = nullptr);

    // EPSV, then a connection to the announced port on the host.
    CDataSocket OpenExtendedPassive(CLineClient& client, const std::string& strHost);
    // A whole transfer over EPSV or EPRT (the client's listener on the
    // host): the command's replies and the data. An upload sends strUpload
    // and ends its data.
    STransfer ExtendedTransfer(CLineClient& client, const std::string& strHost, EDataMode eMode,
                               const std::string& strCommand, const std::optional<std::string>& upload);
};
