#include "win32/convert_dlg.h"

#include <commdlg.h>

#include "core/audio/convert.h"
#include "win32/folder_browser.h"
#include "win32/resource_ids.h"
#include "win32/text.h"

namespace pellrun::win32 {

namespace {

std::optional<std::filesystem::path> BrowseForOutputFolder(HWND owner,
                                                           const std::filesystem::path& start) {
    return BrowseForFolder(owner, start, Wide(ui::kConvertFolderCaption));
}

// The open box's answer: one whole path, or the folder followed by the names chosen in it, each
// ended by a zero and the whole by a second one.
std::vector<std::filesystem::path> ChosenFiles(const wchar_t* answer) {
    const std::filesystem::path first(answer);
    answer += first.native().size() + 1;
    if (*answer == L'\0') return {first};
    std::vector<std::filesystem::path> files;
    for (; *answer != L'\0'; answer += wcslen(answer) + 1)
        files.push_back(first / answer);
    return files;
}

std::vector<std::filesystem::path> OpenAudioFiles(HWND owner, const std::filesystem::path& start) {
    const std::wstring caption = Wide(ui::kConvertFilesCaption);
    const std::wstring startText = start.wstring();
    std::wstring filter =
        Wide(ui::kConvertFilesFilterName) + L" (" + Wide(ui::kConvertFilesPatterns) + L")" + L'\0' +
        Wide(ui::kConvertFilesPatterns) + L'\0' + L"所有文件 (*.*)" + L'\0' + L"*.*" + L'\0';
    std::vector<wchar_t> answer(32768, L'\0');
    OPENFILENAMEW box{};
    box.lStructSize = sizeof box;
    box.hwndOwner = owner;
    box.lpstrFilter = filter.c_str();
    box.lpstrFile = answer.data();
    box.nMaxFile = static_cast<DWORD>(answer.size());
    box.lpstrInitialDir = startText.empty() ? nullptr : startText.c_str();
    box.lpstrTitle = caption.c_str();
    box.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY |
                OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&box)) return {};
    return ChosenFiles(answer.data());
}

}  // namespace

ConvertChoosers SystemConvertChoosers() {
    return {BrowseForOutputFolder, OpenAudioFiles};
}

CConvertDlg::CConvertDlg(std::vector<std::filesystem::path> sources, std::filesystem::path folder,
                         std::filesystem::path pickFolder, Post post, ConvertChoosers choosers)
    : CDialogBase(IDD_CONVERT),
      model_(std::move(sources), std::move(folder), std::move(pickFolder)),
      post_(std::move(post)),
      choosers_(std::move(choosers)),
      self_(std::make_shared<CConvertDlg*>(this)) {
    OnCommandId(IDC_CONVERT_ADD, [this] { OnAddFiles(); });
    OnCommandId(IDC_CONVERT_START, [this] { OnStart(); });
    OnCommandId(IDC_CONVERT_CLOSE, [this] { OnCancel(); });
    OnCommandId(IDC_CONVERT_NORMALIZE, [this] {
        model_.SetNormalize(IsDlgButtonChecked(window_, IDC_CONVERT_NORMALIZE) == BST_CHECKED);
    });
}

// The dialog closes only once the conversion has ended, so the thread is at its end here.
CConvertDlg::~CConvertDlg() {
    *self_ = nullptr;
    if (worker_.joinable()) worker_.join();
}

bool CConvertDlg::OnInitDialog() {
    SetDlgItemTextW(window_, IDC_CONVERT_TARGET, Wide(model_.TargetText()).c_str());
    HWND formats = Item(IDC_CONVERT_FORMAT);
    for (const ui::ConvertFormatChoice& choice : ui::kConvertFormats)
        SendMessageW(formats, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(choice.text).c_str()));
    SendMessageW(formats, CB_SETCURSEL, static_cast<WPARAM>(model_.FormatPosition()), 0);
    SendMessageW(Item(IDC_CONVERT_PROGRESS), PBM_SETRANGE32, 0, 1000);
    ShowLines(model_.SourceLines());
    ShowState();
    return true;
}

bool CConvertDlg::OnCommand(int id, int code) {
    if (id != IDC_CONVERT_FORMAT || code != CBN_SELCHANGE) return false;
    model_.ChooseFormat(static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)));
    return true;
}

void CConvertDlg::OnCancel() {
    if (model_.MayClose()) End(IDCANCEL);
}

void CConvertDlg::OnAddFiles() {
    if (!model_.MayAdd()) return;
    model_.AddSources(choosers_.files(window_, model_.PickFolder()));
    ShowLines(model_.SourceLines());
    ShowState();
}

void CConvertDlg::OnStart() {
    if (!model_.Start()) return;
    ShowState();
    const auto progress = [post = post_, self = self_](const audio::ConvertProgress& step) {
        post([self, step] {
            if (*self == nullptr) return;
            (*self)->model_.ShowProgress(step);
            (*self)->ShowState();
        });
    };
    worker_ = std::thread([post = post_, self = self_, progress, sources = model_.Sources(),
                           folder = model_.Folder(), options = model_.Options()] {
        auto results = audio::ConvertRecordings(sources, folder, options, progress);
        post([self, results = std::move(results)]() mutable {
            if (*self != nullptr) (*self)->OnFinished(std::move(results));
        });
    });
}

void CConvertDlg::OnFinished(std::vector<audio::ConvertResult> results) {
    if (worker_.joinable()) worker_.join();
    model_.Finish(std::move(results));
    ShowLines(model_.Lines());
    ShowState();
    SetFocus(Item(IDC_CONVERT_CLOSE));
}

void CConvertDlg::ShowLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    SetDlgItemTextW(window_, IDC_CONVERT_RESULTS, Wide(text).c_str());
}

void CConvertDlg::ShowState() {
    const bool choosing = model_.MayAdd();
    EnableWindow(Item(IDC_CONVERT_FORMAT), choosing);
    EnableWindow(Item(IDC_CONVERT_NORMALIZE), choosing);
    EnableWindow(Item(IDC_CONVERT_ADD), choosing);
    EnableWindow(Item(IDC_CONVERT_START), model_.MayStart());
    EnableWindow(Item(IDC_CONVERT_CLOSE), model_.MayClose());
    SetDlgItemTextW(window_, IDC_CONVERT_CURRENT, Wide(model_.CurrentText()).c_str());
    SendMessageW(Item(IDC_CONVERT_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(model_.Permille()), 0);
}

}  // namespace pellrun::win32
