#include "core/config/identify_module.h"

#include "core/config/config_block.h"
#include "core/link/connection.h"
#include "core/link/serial_port.h"

namespace pellrun {

namespace {

constexpr std::size_t kDeviceIdByte = 2;

// Sets `fromModule` on both outcomes, so the caller can tell an ID of 1 that was read from the
// factory fallback of 1.
int ModuleDeviceId(SerialPort& port, bool& fromModule) {
    const ConfigReadResult read = ReadConfigBlock(port, false);
    fromModule = read.status == ConfigReadStatus::Read;
    return fromModule ? read.block[kDeviceIdByte] : kFactoryDeviceId;
}

}  // namespace

IdentifyResult IdentifyModule(SerialPort& port, const IdentifyRequest& request,
                              const std::atomic<int>* stop) {
    IdentifyResult result;
    const Connection connection = ConnectModule(
        port, request.portName, request.lowSpeed, false, [&] { ++result.handshakeRefusals; }, stop);
    if (connection.result != 1) {
        result.link = connection.link;
        return result;
    }
    {
        const auto exchange = port.LockExchange();
        result.address =
            request.address ? *request.address : ModuleDeviceId(port, result.addressFromModule);
        result.play = RunPlayTest(port, result.address, request.recording);
    }
    if (!result.play.link) result.link = result.play.link;
    port.CloseComPort();
    return result;
}

}  // namespace pellrun
