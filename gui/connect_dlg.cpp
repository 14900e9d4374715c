#include "gui/connect_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/link/serial_port.h"
#include "gui/controls/dialog_frame.h"
#include "gui/dialog_units.h"
#include "gui/message_box.h"
#include "gui/remembered.h"

namespace pellrun::gui {

namespace {

// Editable, so a port missing from the list can be typed; NoInsert keeps typed text from becoming
// a list entry when Enter is pressed.
QComboBox* NewPortField(QWidget* parent, const char* objectName, QRect rect) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(objectName));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setGeometry(rect);
    return combo;
}

}  // namespace

CConnectDlg::CConnectDlg(QWidget* parent) : QDialog(parent) {
    SetUpDialogFrame(this, QStringLiteral("连接设备"), 198, 93);
    CreateControls();
    OnInitDialog();
}

void CConnectDlg::CreateControls() {
    (new QLabel(QStringLiteral("设备型号："), this))
        ->setGeometry(DialogUnitRect(10, 10, 46, 9).adjusted(0, -2, 0, 2));
    (new QLabel(QStringLiteral("使用端口："), this))
        ->setGeometry(DialogUnitRect(10, 30, 45, 9).adjusted(0, -2, 0, 2));
    ports_ = NewPortField(this, "portList", DialogUnitRect(61, 28, 112, 14));
    lowSpeedBox_ = new QCheckBox(QStringLiteral("低速"), this);
    lowSpeedBox_->setObjectName(QStringLiteral("lowSpeedBox"));
    lowSpeedBox_->setGeometry(DialogUnitRect(27, 47, 50, 14));
    noHandshakeBox_ = new QCheckBox(QStringLiteral("无握手"), this);
    noHandshakeBox_->setObjectName(QStringLiteral("noHandshakeBox"));
    noHandshakeBox_->setGeometry(DialogUnitRect(99, 47, 50, 14));
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("okButton"));
    ok_->setGeometry(DialogUnitRect(21, 66, 47, 19));
    // Enter confirms the dialog, and Cancel gives up autoDefault below so that it does not take
    // over this role when focused.
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setGeometry(DialogUnitRect(127, 66, 46, 19));
    cancel_->setAutoDefault(false);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(DialogUnitRect(0, 62, 197, 1).adjusted(0, 0, 0, 1));
    // Created last although it sits above the port field: Qt's tab order follows creation order
    // unless told otherwise, so the model list comes after the buttons.
    models_ = NewPortField(this, "modelList", DialogUnitRect(61, 9, 112, 14));

    connect(ok_, &QPushButton::clicked, this, &CConnectDlg::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CConnectDlg::OnInitDialog() {
    std::vector<std::string> candidates = pellrun::CandidatePorts();
    pellrun::RememberedChoices remembered = LoadRemembered();
    remembered.port = QFile::decodeName(remembered.port.c_str()).toStdString();
    model_.emplace(std::move(candidates), remembered);
    ports_->clear();
    for (const std::string& port : model_->Ports())
        ports_->addItem(QString::fromStdString(port));
    ports_->setCurrentIndex(model_->PortPosition());
    if (model_->PortPosition() < 0) ports_->setEditText(QString::fromStdString(model_->PortText()));
    lowSpeedBox_->setChecked(model_->LowSpeed());
    noHandshakeBox_->setChecked(model_->NoHandshake());
    models_->addItem(QString::fromUtf8(ui::kModuleModelText));
    models_->setCurrentIndex(0);
    models_->setFocus();
}

void CConnectDlg::OnOK() {
    const std::optional<ui::Text> refusal =
        model_->Confirm(ports_->currentText().toStdString(), lowSpeedBox_->isChecked(),
                        noHandshakeBox_->isChecked());
    if (refusal) {
        ShowMessage(this, *refusal);
        done(0);
        return;
    }
    UpdateRemembered([&](pellrun::RememberedChoices& choices) {
        model_->Remember(choices);
        choices.port = QFile::encodeName(QString::fromStdString(choices.port)).toStdString();
    });
    done(1);
}

}  // namespace pellrun::gui
