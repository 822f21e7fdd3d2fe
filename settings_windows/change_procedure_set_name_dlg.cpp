/*
 * Dialog that renames one program. It uses the same two-field form as the copy dialog, with line
 * edits: the number field is read-only and the name field accepts no comma. setProgram fills both
 * fields. OK emits UpdateProceNameSignal with the number and the new name, which goes to the
 * parent's updateNameByNo slot, and then closes the dialog; Cancel only closes it.
 */
#include "settings_windows/change_procedure_set_name_dlg.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "settings_windows/form_helpers.h"

void Ui::ChangeProcedureSetNameDlg::setupUi(QDialog* dialog) {
    const auto form = forms::twoFieldForm<QLineEdit>(dialog, "ChangeProcedureSetNameDlg",
                                                     "lineEdit_no", "lineEdit_name");
    label = form.label;
    lineEdit_no = form.first;
    label_2 = form.label_2;
    lineEdit_name = form.second;
    pushButton_ok = form.pushButton_ok;
    pushButton_close = form.pushButton_close;
    retranslateUi(dialog);
}

void Ui::ChangeProcedureSetNameDlg::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(::ChangeProcedureSetNameDlg::tr("程序设定名称"));
    label->setText(::ChangeProcedureSetNameDlg::tr("程序"));
    label_2->setText(::ChangeProcedureSetNameDlg::tr("名称"));
    pushButton_ok->setText(QStringLiteral("OK"));
    pushButton_close->setText(::ChangeProcedureSetNameDlg::tr("取消"));
}

ChangeProcedureSetNameDlg::ChangeProcedureSetNameDlg(QWidget* parent)
    : QDialog(parent), ui(new Ui::ChangeProcedureSetNameDlg) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The number is shown for reference only; setProgram sets it.
    ui->lineEdit_no->setEnabled(false);
    // The names are stored joined by ",": a name cannot hold one.
    ui->lineEdit_name->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), ui->lineEdit_name));
    // The string-based connection reaches the parent's updateNameByNo slot and is made only when
    // there is a parent; without one the rename goes nowhere.
    if (parent) connect(this, SIGNAL(UpdateProceNameSignal(int, QString)), parent, SLOT(updateNameByNo(int, QString)));
    QMetaObject::connectSlotsByName(this);
}

ChangeProcedureSetNameDlg::~ChangeProcedureSetNameDlg() { delete ui; }

void ChangeProcedureSetNameDlg::setProgram(const QString& no, const QString& name) {
    // QString::toInt gives 0 for text that is not a number, so "7" stores 7 and "x" stores 0.
    no_ = no.toInt();
    // A number of 7 is shown as "No.7".
    ui->lineEdit_no->setText(QStringLiteral("No.%1").arg(no));
    ui->lineEdit_name->setText(name);
}

void ChangeProcedureSetNameDlg::acceptName() {
    // The stored number is sent, not the text of the read-only field.
    emit UpdateProceNameSignal(no_, ui->lineEdit_name->text());
    close();
}

void ChangeProcedureSetNameDlg::on_pushButton_ok_clicked() { acceptName(); }

void ChangeProcedureSetNameDlg::on_pushButton_close_clicked() { close(); }
