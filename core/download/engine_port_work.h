// One port of a factory run: its own serial port and download engine, one module per call.
#pragma once

#include <string>

#include "core/download/download_engine.h"
#include "core/download/factory_run.h"
#include "core/link/serial_port.h"

namespace pellrun {

class EnginePortWork : public PortWork {
  public:
    // `name` as the operator gave it; `job` carries the port's path and rate and the files.
    EnginePortWork(std::string name, DownloadJob job);

    std::string Name() const override { return name_; }
    ProbeResult Probe(std::string& why) override;
    ModuleOutcome LoadModule(PortProgress& progress, const std::atomic<int>& stop) override;
    void Close() override;

  private:
    std::string name_;
    DownloadJob job_;
    SerialPort port_;
};

}  // namespace pellrun
