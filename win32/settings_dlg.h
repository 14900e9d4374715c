// CSettingsDlg: what 设置 (template 151) and 分路设置 (template 140) share: the module they ask
// through the window's exchanges, the device-ID edit, "读取", "设置" and the read when they open
// on a connected module. What the fields mean lives in each dialog's model
// (ui/settings_models.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings_models.h"
#include "win32/dialog_base.h"
#include "win32/module_exchanges.h"

namespace pellrun::win32 {

class CSettingsDlg : public CDialogBase {
  public:
    // Once the dialog is up, the module's block fills the fields (so "设置" does not overwrite
    // what the operator did not touch); a failed read keeps the defaults and says so.
    void FillOnOpening() { fillOnOpening_ = true; }

    // Under a production job: the fields show `block` and cannot be changed (the device-ID edit
    // only when `idEditable`), and "设置" writes only what `guard` lets through (it returns the
    // refusal to show, or empty). Call it before the dialog opens, instead of FillOnOpening.
    using WriteGuard = std::function<std::string(ui::SettingsLayout, const ConfigBlock&)>;
    void HoldTo(const ConfigBlock& block, bool idEditable, WriteGuard guard);

    // What the main window reads after the dialog has closed: a write was applied, and its ID.
    bool Written() const { return IdField().written; }
    int WrittenDeviceId() const { return IdField().writtenId; }
    const std::string& DeviceIdText() const { return IdField().text; }

  protected:
    // `idEdit`, `setButton`, `readButton`: the template's control numbers.
    CSettingsDlg(CModuleExchanges& module, int templateId, int idEdit, int setButton,
                 int readButton);

    // The fields as the model holds them at opening.
    virtual void ShowDefaults() = 0;
    virtual ui::DeviceIdField& IdField() = 0;
    virtual const ui::DeviceIdField& IdField() const = 0;
    // "设置": the fields into the model and the block to write.
    virtual ui::WritePlan PlanWrite() = 0;
    virtual ui::SettingsLayout Layout() const = 0;
    // A block read from the module into the model, then the model into the fields.
    virtual void ShowBlock(const ConfigBlock& block) = 0;

    void TakeDeviceIdText();
    void ShowDeviceIdText();
    // Empties `list`, adds `texts` and selects `position` (none when it is outside the list).
    void FillList(int list, const std::vector<std::string>& texts, int position,
                  int itemHeight = 0);
    void FillRateList(int list, int position);
    void Select(int list, int position);
    // The rate list's selection, or `unknownText` in its field when there is none.
    void ShowRate(int list, const ui::RateField& rate);
    int Selection(int list) const;

  private:
    bool OnInitDialog() final;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSet();
    void OnRead();
    void FillFromModule();
    void ShowHeld();
    ConfigReadStatus ReadFromModule();
    void Tell(const ui::Notice& notice);

    CModuleExchanges& module_;
    int idEdit_;
    bool fillOnOpening_ = false;
    std::optional<ConfigBlock> held_;
    bool idEditable_ = true;
    WriteGuard guard_;
};

// 设置: the serial rate, the device ID and four options in the device-settings layout.
class CDeviceSetDlg : public CSettingsDlg {
  public:
    explicit CDeviceSetDlg(CModuleExchanges& module);
    const ui::DeviceSettingsModel& Model() const { return model_; }

  private:
    void ShowDefaults() override;
    ui::DeviceIdField& IdField() override { return model_.id; }
    const ui::DeviceIdField& IdField() const override { return model_.id; }
    ui::WritePlan PlanWrite() override;
    ui::SettingsLayout Layout() const override { return ui::SettingsLayout::Device; }
    void ShowBlock(const ConfigBlock& block) override;
    void ShowModel();

    ui::DeviceSettingsModel model_;
};

// 分路设置: each channel's input mode, play control and stop-on-open box, the serial rate and the
// device ID in the per-channel layout.
class CChannelSetDlg : public CSettingsDlg {
  public:
    explicit CChannelSetDlg(CModuleExchanges& module);
    const ui::ChannelSettingsModel& Model() const { return model_; }

  private:
    void ShowDefaults() override;
    bool OnCommand(int id, int code) override;
    ui::DeviceIdField& IdField() override { return model_.id; }
    const ui::DeviceIdField& IdField() const override { return model_.id; }
    ui::WritePlan PlanWrite() override;
    ui::SettingsLayout Layout() const override { return ui::SettingsLayout::Channels; }
    void ShowBlock(const ConfigBlock& block) override;
    void ShowChannel(int channel);

    ui::ChannelSettingsModel model_;
};

}  // namespace pellrun::win32
