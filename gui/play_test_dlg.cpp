#include "gui/play_test_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "core/config/play_test.h"
#include "gui/controls/dialog_frame.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_units.h"
#include "gui/message_box.h"
#include "gui/module_controller.h"

namespace pellrun::gui {

namespace {

constexpr const char* kNotAnIntegerText = "请键入一个整数。";
constexpr const char* kOutOfRangeText = "请输入1到240之间的整数";
// Beyond this many digits a number is held at this value; it is refused as beyond 240 anyway.
constexpr int kLargeNumber = 1000000000;

QLabel* NewLabel(QWidget* parent, const char* text, QRect rect) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(rect.adjusted(0, -2, 0, 2));
    return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* objectName, QRect rect) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setGeometry(rect);
    return edit;
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

}  // namespace

CPlayTestDlg::CPlayTestDlg(ModuleController& module, QWidget* parent)
    : QDialog(parent), module_(module) {
    SetUpDialogFrame(this, QStringLiteral("放音测试"), 182, 105);
    CreateControls();
    OnInitDialog();
}

void CPlayTestDlg::CreateControls() {
    auto* group = new QGroupBox(QStringLiteral("按段放音"), this);
    group->setGeometry(DialogUnitRect(12, 9, 106, 43));
    NewLabel(this, "第", DialogUnitRect(25, 24, 8, 9));
    segmentEdit_ = NewEdit(this, "segmentEdit", DialogUnitRect(36, 22, 56, 14));
    NewLabel(this, "段", DialogUnitRect(96, 24, 8, 9));
    play_ = new QPushButton(QStringLiteral("放音"), this);
    play_->setObjectName(QStringLiteral("playButton"));
    play_->setGeometry(DialogUnitRect(123, 13, 45, 15));
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setGeometry(DialogUnitRect(123, 34, 45, 15));
    NewLabel(this, "发送:", DialogUnitRect(12, 61, 25, 11));
    sentEdit_ = NewEdit(this, "sentEdit", DialogUnitRect(39, 59, 127, 16));
    NewLabel(this, "接收:", DialogUnitRect(12, 80, 24, 11));
    receivedEdit_ = NewEdit(this, "receivedEdit", DialogUnitRect(39, 80, 127, 16));
    // Marks a short answer or one whose CRC does not match.
    answerMark_ = new QLabel(this);
    answerMark_->setObjectName(QStringLiteral("answerMark"));
    answerMark_->setGeometry(DialogUnitRect(39, 96, 127, 9));
    answerMark_->setStyleSheet(QStringLiteral("color: #c00000;"));

    connect(segmentEdit_, &QLineEdit::textChanged, this, &CPlayTestDlg::OnSegmentChanged);
    connect(play_, &QPushButton::clicked, this, &CPlayTestDlg::OnPlay);
    connect(close_, &QPushButton::clicked, this, [this] { done(0); });
}

void CPlayTestDlg::OnInitDialog() {
    segment_ = pellrun::kFirstSegment;
    ShowSegment();
}

std::optional<int> CPlayTestDlg::ParseInteger(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == QLatin1Char('-') || text[begin] == QLatin1Char('+'))) {
        negative = text[begin] == QLatin1Char('-');
        ++begin;
    }
    if (begin == end) {
        return std::nullopt;
    }
    long long value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), kLargeNumber);
    }
    return static_cast<int>(negative ? -value : value);
}

void CPlayTestDlg::TakeSegment() {
    if (const std::optional<int> value = ParseInteger(segmentEdit_->text())) {
        segment_ = *value;
    } else {
        ShowMessage(this, QString::fromUtf8(kNotAnIntegerText));
    }
}

void CPlayTestDlg::ShowSegment() {
    const QString text = QString::number(segment_);
    if (segmentEdit_->text() != text) {
        segmentEdit_->setText(text);
    }
}

// A number outside 1 to 240 is refused with a message saying the range, and the previous number
// comes back, as it does after the integer prompt.
void CPlayTestDlg::OnSegmentChanged() {
    const int previous = segment_;
    TakeSegment();
    if (segment_ < pellrun::kFirstSegment || segment_ > pellrun::kLastSegment) {
        segment_ = std::clamp(previous, pellrun::kFirstSegment, pellrun::kLastSegment);
        ShowMessage(this, QString::fromUtf8(kOutOfRangeText));
    }
    ShowSegment();
}

void CPlayTestDlg::OnPlay() {
    TakeSegment();
    const auto result = module_.PlayTest(this, address_, segment_);
    if (!result) return;
    sentEdit_->setText(QString::fromStdString(result->sentText));
    receivedEdit_->setText(QString::fromStdString(result->receivedText));
    answerMark_->setText(QString::fromStdString(pellrun::PlayAnswerMark(*result)));
}

}  // namespace pellrun::gui
