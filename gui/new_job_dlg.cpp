#include "gui/new_job_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pellrun::gui {

CNewJobDlg::CNewJobDlg(const QString& name, const QString& settings, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("新建作业"));
    auto* form = new QFormLayout(this);
    name_ = new QLineEdit(name, this);
    name_->setObjectName(QStringLiteral("jobNameEdit"));
    ids_ = new QLineEdit(this);
    ids_->setObjectName(QStringLiteral("jobIdsEdit"));
    ids_->setPlaceholderText(QStringLiteral("如 5-20；空：每个模块用设置中的设备ID"));
    form->addRow(QStringLiteral("作业名称："), name_);
    form->addRow(QStringLiteral("设备ID范围："), ids_);
    settings_ = new QLabel(settings, this);
    settings_->setObjectName(QStringLiteral("jobSettingsLabel"));
    settings_->setWordWrap(true);
    form->addRow(settings_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    resize(360, sizeHint().height());
}

QString CNewJobDlg::Name() const {
    return name_->text().trimmed();
}

QString CNewJobDlg::Ids() const {
    return ids_->text().trimmed();
}

}  // namespace pellrun::gui
