// Carries a station's events from its thread to the window's: each event is handed to `post`,
// which runs it on the window thread (or drops it once the window is gone), where `target` takes
// it. The questions that need an answer are not carried: a station that asks them needs a front
// that waits for the operator.
#pragma once

#include <functional>
#include <string>

#include "core/download/station_events.h"

namespace pellrun::ui {

class PostingObserver : public StationObserver {
  public:
    using Post = std::function<void(std::function<void()>)>;

    // `target` must outlive every event posted.
    PostingObserver(Post post, StationObserver& target) : post_(std::move(post)), target_(target) {}

    void PhaseChanged(int station, StationPhase phase) override {
        Carry([=](StationObserver& to) { to.PhaseChanged(station, phase); });
    }
    void ModuleStarted(int station, int module) override {
        Carry([=](StationObserver& to) { to.ModuleStarted(station, module); });
    }
    void RowStarted(int station, int row) override {
        Carry([=](StationObserver& to) { to.RowStarted(station, row); });
    }
    void RowProgress(int station, int row, std::uint64_t done, std::uint64_t total) override {
        Carry([=](StationObserver& to) { to.RowProgress(station, row, done, total); });
    }
    void VerifyProgress(int station, std::uint64_t done, std::uint64_t total) override {
        Carry([=](StationObserver& to) { to.VerifyProgress(station, done, total); });
    }
    void RowEnded(int station, int row) override {
        Carry([=](StationObserver& to) { to.RowEnded(station, row); });
    }
    void ModuleEnded(int station, const ModuleEnd& end) override {
        Carry([=](StationObserver& to) { to.ModuleEnded(station, end); });
    }
    void Exchange(int station, ExchangeEvent event) override {
        Carry([=](StationObserver& to) { to.Exchange(station, event); });
    }
    void PortFailed(int station, const LinkResult& failure) override {
        Carry([=](StationObserver& to) { to.PortFailed(station, failure); });
    }
    void HandshakeRefused(int station) override {
        Carry([=](StationObserver& to) { to.HandshakeRefused(station); });
    }
    void FolderChanged(int station) override {
        Carry([=](StationObserver& to) { to.FolderChanged(station); });
    }
    void DeviceIdRefused(int station, const std::string& text) override {
        Carry([=](StationObserver& to) { to.DeviceIdRefused(station, text); });
    }
    void Finished(int station) override {
        Carry([=](StationObserver& to) { to.Finished(station); });
    }

  private:
    template <typename Event>
    void Carry(Event event) {
        StationObserver* target = &target_;
        post_([target, event] { event(*target); });
    }

    Post post_;
    StationObserver& target_;
};

}  // namespace pellrun::ui
