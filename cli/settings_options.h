// The settings options of `config write` and `channels write` as other commands take them.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "core/config/channel_layout.h"
#include "core/config/config_block.h"

namespace pellrun::cli {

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
