#include "win32/settings_dlg.h"

#include <algorithm>
#include <array>

#include "core/config/channel_layout.h"
#include "core/config/dialog_mapping.h"
#include "win32/message_box.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

// Posted at opening: the read that fills the fields runs once the dialog is up.
constexpr UINT kFillFromModule = WM_APP + 2;
constexpr int kRateItemHeight = 15;

std::vector<std::string> Texts(const auto& array) {
    return {array.begin(), array.end()};
}

// A channel's input list, play list and stop-on-open box in template 140.
struct ChannelControls {
    int input, play, stopOnOpen;
};
constexpr std::array<ChannelControls, kChannelCount> kChannelControls = {{
    {1071, 1063, 1022},
    {1031, 1065, 1023},
    {1033, 1066, 1024},
    {1035, 1067, 1025},
    {1037, 1068, 1026},
    {1039, 1069, 1027},
    {1041, 1070, 1028},
    {1044, 1045, 1043},
    {1047, 1048, 1046},
    {1050, 1051, 1049},
    {1053, 1054, 1052},
    {1056, 1057, 1055},
}};

const ChannelControls& ControlsOf(int channel) {
    return kChannelControls.at(static_cast<size_t>(channel));
}

std::vector<std::wstring> ListTexts(HWND list) {
    std::vector<std::wstring> texts;
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

CSettingsDlg::CSettingsDlg(CModuleExchanges& module, int templateId, int idEdit, int setButton,
                           int readButton)
    : CDialogBase(templateId), module_(module), idEdit_(idEdit) {
    OnCommandId(setButton, [this] { OnSet(); });
    OnCommandId(readButton, [this] { OnRead(); });
    // Enter where no push button has the focus: the edit's text is taken first.
    OnCommandId(IDOK, [this] {
        TakeDeviceIdText();
        End(IDOK);
    });
}

bool CSettingsDlg::OnInitDialog() {
    ShowDefaults();
    ShowHeld();
    if (fillOnOpening_) PostMessageW(window_, kFillFromModule, 0, 0);
    return true;
}

INT_PTR CSettingsDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message != kFillFromModule) return FALSE;
    FillFromModule();
    return TRUE;
}

void CSettingsDlg::HoldTo(const ConfigBlock& block, bool idEditable, WriteGuard guard) {
    held_ = block;
    idEditable_ = idEditable;
    guard_ = std::move(guard);
}

// The held block in the fields, and every list and box but the ID's edit locked.
void CSettingsDlg::ShowHeld() {
    if (!held_) return;
    ShowBlock(*held_);
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[32] = {};
        GetClassNameW(child, kind, 32);
        const auto style = static_cast<UINT>(GetWindowLongPtrW(child, GWL_STYLE)) & BS_TYPEMASK;
        const bool box =
            std::wstring(kind) == L"Button" && (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX);
        if (std::wstring(kind) == L"ComboBox" || box) EnableWindow(child, FALSE);
    }
    SendMessageW(Item(idEdit_), EM_SETREADONLY, idEditable_ ? FALSE : TRUE, 0);
}

void CSettingsDlg::TakeDeviceIdText() {
    IdField().text = Utf8(ItemText(idEdit_));
}

void CSettingsDlg::ShowDeviceIdText() {
    SetWindowTextW(Item(idEdit_), Wide(IdField().text).c_str());
}

void CSettingsDlg::FillList(int list, const std::vector<std::string>& texts, int position,
                            int itemHeight) {
    HWND control = Item(list);
    SendMessageW(control, CB_RESETCONTENT, 0, 0);
    for (const std::string& text : texts) {
        const LRESULT added =
            SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
        if (itemHeight > 0)
            SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(added), itemHeight);
    }
    Select(list, position);
}

void CSettingsDlg::FillRateList(int list, int position) {
    FillList(list, Texts(kRateTexts), position, kRateItemHeight);
}

// CB_SETCURSEL sends no notification: a selection made here starts no handler.
void CSettingsDlg::Select(int list, int position) {
    SendMessageW(Item(list), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

void CSettingsDlg::ShowRate(int list, const ui::RateField& rate) {
    Select(list, rate.position);
    if (rate.position < 0) SetWindowTextW(Item(list), Wide(rate.unknownText).c_str());
}

int CSettingsDlg::Selection(int list) const {
    return static_cast<int>(SendMessageW(Item(list), CB_GETCURSEL, 0, 0));
}

void CSettingsDlg::Tell(const ui::Notice& notice) {
    if (!notice.text.empty()) ShowMessage(window_, notice);
}

void CSettingsDlg::OnSet() {
    TakeDeviceIdText();
    const ui::WritePlan plan = PlanWrite();
    if (!plan.block) {
        Tell(ui::Notice::Warn(plan.refusal));
        return;
    }
    if (guard_) {
        if (const std::string refusal = guard_(Layout(), *plan.block); !refusal.empty()) {
            Tell(ui::Notice::Warn(refusal));
            return;
        }
    }
    const std::optional<ConfigWriteResult> result =
        module_.WriteSettings(window_, Layout(), *plan.block);
    if (result) Tell(IdField().EndWrite(plan, *result));
}

ConfigReadStatus CSettingsDlg::ReadFromModule() {
    const ConfigReadResult result = module_.ReadSettings(window_);
    if (result.status == ConfigReadStatus::Read) ShowBlock(result.block);
    return result.status;
}

void CSettingsDlg::OnRead() {
    const ui::ReadReport report = ui::ReportOfRead(ReadFromModule());
    Tell({report.message, report.severity});
}

void CSettingsDlg::FillFromModule() {
    const ui::ReadReport report = ui::ReportOfOpeningRead(ReadFromModule());
    Tell({report.message, report.severity});
}

CDeviceSetDlg::CDeviceSetDlg(CModuleExchanges& module)
    : CSettingsDlg(module, IDD_DEVICE_SET, IDC_SET_DEVICE_ID, IDC_SET_WRITE, IDC_SET_READ) {}

void CDeviceSetDlg::ShowDefaults() {
    const std::vector<std::string> yesNo = Texts(kYesNoTexts);
    FillRateList(IDC_SET_RATE, model_.positions.rate);
    FillList(IDC_SET_PLAY_DONE_REPLY, yesNo, model_.positions.playDoneReply);
    FillList(IDC_SET_RS485_PREEMPT, yesNo, model_.positions.rs485Preempt);
    FillList(IDC_SET_RS485_REPLY, yesNo, model_.positions.rs485Reply);
    FillList(IDC_SET_RELAY_MODE, Texts(kRelayModeTexts), model_.positions.relayMode);
    ShowDeviceIdText();
}

ui::WritePlan CDeviceSetDlg::PlanWrite() {
    model_.positions.rate = Selection(IDC_SET_RATE);
    model_.positions.playDoneReply = Selection(IDC_SET_PLAY_DONE_REPLY);
    model_.positions.rs485Preempt = Selection(IDC_SET_RS485_PREEMPT);
    model_.positions.rs485Reply = Selection(IDC_SET_RS485_REPLY);
    model_.positions.relayMode = Selection(IDC_SET_RELAY_MODE);
    return model_.PlanWrite();
}

void CDeviceSetDlg::ShowBlock(const ConfigBlock& block) {
    model_.Fill(block);
    ShowModel();
}

void CDeviceSetDlg::ShowModel() {
    ShowRate(IDC_SET_RATE, model_.rate);
    Select(IDC_SET_PLAY_DONE_REPLY, model_.positions.playDoneReply);
    Select(IDC_SET_RS485_PREEMPT, model_.positions.rs485Preempt);
    Select(IDC_SET_RS485_REPLY, model_.positions.rs485Reply);
    Select(IDC_SET_RELAY_MODE, model_.positions.relayMode);
    ShowDeviceIdText();
}

CChannelSetDlg::CChannelSetDlg(CModuleExchanges& module)
    : CSettingsDlg(module, IDD_CHANNEL_SET, IDC_CHANNEL_DEVICE_ID, IDC_CHANNEL_WRITE,
                   IDC_CHANNEL_READ) {}

void CChannelSetDlg::ShowDefaults() {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        FillList(ControlsOf(channel).input, ui::ChannelSettingsModel::InputTexts(),
                 model_.Channel(channel).positions.input);
        ShowChannel(channel);
    }
    FillRateList(IDC_CHANNEL_RATE, model_.rate.position);
    ShowDeviceIdText();
}

// Only the operator's own choices come here: selections the dialog makes send no notice.
bool CChannelSetDlg::OnCommand(int id, int code) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelControls& controls = ControlsOf(channel);
        if (id == controls.input && code == CBN_SELCHANGE) {
            model_.ChooseInput(channel, Selection(id));
        } else if (id == controls.play && code == CBN_SELCHANGE) {
            model_.ChoosePlay(channel, Selection(id));
        } else if (id == controls.stopOnOpen && code == BN_CLICKED) {
            model_.SetStopOnOpen(channel, IsDlgButtonChecked(window_, id) == BST_CHECKED);
        } else {
            continue;
        }
        ShowChannel(channel);
        return true;
    }
    return false;
}

ui::WritePlan CChannelSetDlg::PlanWrite() {
    model_.rate.position = Selection(IDC_CHANNEL_RATE);
    return model_.PlanWrite();
}

void CChannelSetDlg::ShowBlock(const ConfigBlock& block) {
    model_.Fill(block);
    ShowRate(IDC_CHANNEL_RATE, model_.rate);
    for (int channel = 0; channel < kChannelCount; ++channel)
        ShowChannel(channel);
    ShowDeviceIdText();
}

// The channel's lists and box as its model holds them; the play list is filled anew only when
// its items change.
void CChannelSetDlg::ShowChannel(int channel) {
    const ChannelControls& controls = ControlsOf(channel);
    const ui::ChannelFields& fields = model_.Channel(channel);
    Select(controls.input, fields.positions.input);
    const std::vector<std::string> playTexts = model_.PlayTexts(channel);
    std::vector<std::wstring> wanted;
    for (const std::string& text : playTexts)
        wanted.push_back(Wide(text));
    if (ListTexts(Item(controls.play)) != wanted)
        FillList(controls.play, playTexts, fields.positions.play);
    Select(controls.play, fields.positions.play);
    CheckDlgButton(window_, controls.stopOnOpen,
                   fields.positions.stopOnOpen ? BST_CHECKED : BST_UNCHECKED);
    ShowWindow(Item(controls.stopOnOpen), fields.stopOnOpenVisible ? SW_SHOW : SW_HIDE);
}

}  // namespace pellrun::win32
