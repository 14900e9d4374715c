// The settings options of `config write` and `channels write` as other commands take them.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "core/config/channel_layout.h"
#include "core/config/config_block.h"
#include "core/config/dialog_mapping.h"

namespace pellrun::cli {

// --baud, --id and the four device options, as `config write` and `job create` take them.
struct DeviceSettingOptions {
    int rate = 9600;
    std::string id = "1";
    std::string playDoneReply = "no";
    std::string rs485Preempt = "yes";
    std::string rs485Reply = "yes";
    std::string relay = "auto";
    CLI::Option* rateOption = nullptr;
    CLI::Option* idOption = nullptr;
    std::vector<CLI::Option*> deviceOnly;  // the four options the per-channel layout lacks

    bool AllGiven() const;
};
void AddDeviceSettingOptions(CLI::App* command, DeviceSettingOptions& options, const char* idHelp);
// `base` with the options that were given put in.
DeviceSettingsPositions GivenOver(DeviceSettingsPositions base,
                                  const DeviceSettingOptions& options);

// --baud: one of the rates of the rate list.
CLI::Validator RateOptionCheck();
int RateListPosition(int rate);
// "N=MODE,PLAY[,stop]" into channel N's setting; an error text when it is not one the dialog
// offers or names a channel twice.
std::string ParseChannelOption(const std::string& text, ChannelSettings& settings,
                               std::vector<bool>& named);
// The block as `config read` or `channels read` prints it.
void PrintSettingsBlock(const ConfigBlock& block, bool channels);

}  // namespace pellrun::cli
