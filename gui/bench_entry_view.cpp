#include "gui/bench_entry_view.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/controls/list_ctrl_cl.h"
#include "gui/main_dlg.h"
#include "gui/message_box.h"
#include "gui/window_thread.h"

namespace pellrun::gui {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

CBenchEntryDlg::CBenchEntryDlg(QWidget* parent, const BenchEntry& entry) : QDialog(parent) {
    setObjectName(QStringLiteral("benchEntryDialog"));
    setWindowTitle(QStringLiteral("批次设置"));
    operator_ = new QLineEdit(Text(entry.operatorName), this);
    operator_->setObjectName(QStringLiteral("operatorField"));
    batch_ = new QLineEdit(Text(entry.batch), this);
    batch_->setObjectName(QStringLiteral("batchField"));
    target_ = new QLineEdit(entry.target > 0 ? QString::number(entry.target) : QString(), this);
    target_->setObjectName(QStringLiteral("targetField"));
    target_->setValidator(new QIntValidator(1, 1000000, target_));
    target_->setPlaceholderText(QStringLiteral("不限"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("操作员"), operator_);
    form->addRow(QStringLiteral("批次/工单"), batch_);
    form->addRow(QStringLiteral("目标数量"), target_);
    form->addRow(buttons);
}

BenchEntry CBenchEntryDlg::Entry() const {
    return {Utf8(operator_->text()), Utf8(batch_->text()), target_->text().toInt()};
}

CBenchEntryView::CBenchEntryView(CMainDlg& window, const std::string& settingsPath)
    : QObject(&window), window_(window), model_(settingsPath) {
    setObjectName(QStringLiteral("benchEntryView"));
    QWidget* parent = window.RecordingList()->parentWidget();
    status_ = new QLabel(parent);
    status_->setObjectName(QStringLiteral("benchStatus"));
    button_ = new QPushButton(QStringLiteral("批次设置…"), parent);
    button_->setObjectName(QStringLiteral("benchEntryButton"));
    serialLabel_ = new QLabel(QStringLiteral("序列号"), parent);
    serial_ = new QLineEdit(parent);
    serial_->setObjectName(QStringLiteral("serialField"));
    serial_->setPlaceholderText(QStringLiteral("扫描模块序列号"));
    serial_->setToolTip(QStringLiteral("扫描枪扫入后按回车，序列号记入下一个模块"));
    connect(button_, &QPushButton::clicked, this, &CBenchEntryView::OpenEntryDialog);
    connect(serial_, &QLineEdit::returnPressed, this, &CBenchEntryView::SerialEntered);
    model_.Observe([this] { Redraw(); });
    Redraw();
}

CBenchEntryView& CBenchEntryView::AttachTo(CMainDlg& window, const std::string& settingsPath) {
    if (CBenchEntryView* view = Of(window)) return *view;
    return *new CBenchEntryView(window, settingsPath);
}

CBenchEntryView* CBenchEntryView::Of(const CMainDlg& window) {
    return window.findChild<CBenchEntryView*>(QStringLiteral("benchEntryView"),
                                              Qt::FindDirectChildrenOnly);
}

void CBenchEntryView::Place(const QRect& row) {
    constexpr int kButtonWidth = 90, kLabelWidth = 50, kSerialWidth = 200, kGap = 6;
    const int serialLeft = row.right() - kSerialWidth + 1;
    serial_->setGeometry(serialLeft, row.top(), kSerialWidth, row.height() - 2);
    serialLabel_->setGeometry(serialLeft - kLabelWidth, row.top(), kLabelWidth - kGap,
                              row.height() - 2);
    serialLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int buttonLeft = serialLeft - kLabelWidth - kButtonWidth;
    button_->setGeometry(buttonLeft, row.top(), kButtonWidth - kGap, row.height() - 2);
    status_->setGeometry(row.left(), row.top(), buttonLeft - row.left() - kGap, row.height() - 2);
}

std::string CBenchEntryView::TakeSerial() {
    std::string serial = model_.TakeSerial();
    PostToWindow(this, [this] { serial_->setText(Text(model_.PendingSerial())); });
    return serial;
}

// Window-modal, never blocking: what the operator enters is taken when 确定 is pressed.
void CBenchEntryView::OpenEntryDialog() {
    if (dialog_ != nullptr) return;
    dialog_ = new CBenchEntryDlg(&window_, model_.Entry());
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this, [this] {
        if (!model_.SetEntry(dialog_->Entry()))
            ShowMessage(&window_, Text(model_.EntryRefusal()), MessageKind::Warning);
    });
    connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    dialog_->open();
}

void CBenchEntryView::SerialEntered() {
    model_.ScanSerial(Utf8(serial_->text()));
    serial_->setText(Text(model_.PendingSerial()));
}

void CBenchEntryView::Redraw() {
    status_->setText(Text(model_.StatusText()));
    if (const std::string warning = model_.TakeWarning(); !warning.empty())
        ShowMessage(&window_, Text(warning), MessageKind::Warning);
}

}  // namespace pellrun::gui
