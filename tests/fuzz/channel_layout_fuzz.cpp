// libFuzzer target: any 13 layout bytes a module answers decode to settings the dialog can show,
// and those settings encode to bytes that decode to the same settings.
#include <cstdlib>
#include <cstring>

#include "core/config/channel_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pellrun::ChannelLayout bytes{};
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    const pellrun::ChannelSettings decoded = pellrun::DecodeChannels(bytes);
    const pellrun::ChannelSettings again =
        pellrun::DecodeChannels(pellrun::EncodeChannels(decoded));
    for (std::size_t channel = 0; channel < decoded.size(); ++channel) {
        const auto& a = decoded[channel];
        const auto& b = again[channel];
        if (a.mode != b.mode || a.play != b.play || a.stopOnOpen != b.stopOnOpen) std::abort();
    }
    return 0;
}
