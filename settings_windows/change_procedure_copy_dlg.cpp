/*
 * Dialog that copies one program's settings onto another. setupUi builds a two-row form of combo
 * boxes through forms::twoFieldForm and sets its texts; setPrograms fills both combos and
 * preselects them; OK runs copySettings and then closes the dialog. The copy selects the source
 * program, loads it, selects the destination and stores there, all through
 * program_steps::runInOrder, and shows an error box when that returns nonzero.
 */
#include "settings_windows/change_procedure_copy_dlg.h"

#include <QComboBox>

#include <cstdint>

#include "sensor_client/prompter.h"
#include "settings_windows/form_helpers.h"
#include "settings_windows/program_steps.h"

void Ui::ChangeProcedureCopyDlg::setupUi(QDialog* dialog) {
    const auto form = forms::twoFieldForm<QComboBox>(dialog, "ChangeProcedureCopyDlg",
                                                     "comboBox_fromc", "comboBox_toc");
    // The form's widgets are kept in the Ui members that retranslateUi and the slots use.
    label = form.label;
    comboBox_fromc = form.first;
    label_2 = form.label_2;
    comboBox_toc = form.second;
    pushButton_ok = form.pushButton_ok;
    pushButton_close = form.pushButton_close;
    retranslateUi(dialog);
}

void Ui::ChangeProcedureCopyDlg::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(::ChangeProcedureCopyDlg::tr("程序设定复制"));
    label->setText(::ChangeProcedureCopyDlg::tr("源程序"));
    label_2->setText(::ChangeProcedureCopyDlg::tr("粘贴到"));
    pushButton_ok->setText(QStringLiteral("OK"));
    pushButton_close->setText(::ChangeProcedureCopyDlg::tr("取消"));
}

ChangeProcedureCopyDlg::ChangeProcedureCopyDlg(QWidget* parent) : QDialog(parent), ui(new Ui::ChangeProcedureCopyDlg) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Links on_pushButton_ok_clicked and on_pushButton_close_clicked to the buttons through the
    // object names that forms::make gave them.
    QMetaObject::connectSlotsByName(this);
}

ChangeProcedureCopyDlg::~ChangeProcedureCopyDlg() { delete ui; }

// Both combos get the same list, so an index means the same program in either one.
void ChangeProcedureCopyDlg::setPrograms(int source, const QStringList& names) {
    for (QComboBox* combo : {ui->comboBox_fromc, ui->comboBox_toc}) {
        combo->clear();
        // Index and name form each entry: index 2 with name "A" gives "[No.2]A".
        for (int i = 0; i < names.size(); ++i) combo->addItem(QStringLiteral("[No.%1]%2").arg(i).arg(names[i]));
    }
    ui->comboBox_fromc->setCurrentIndex(source);
    // With source 0 the destination starts at 1, so the two combos do not open on the same
    // program.
    if (source == 0) ui->comboBox_toc->setCurrentIndex(1);
}

void ChangeProcedureCopyDlg::copySettings() {
    const int source = ui->comboBox_fromc->currentIndex();
    const int destination = ui->comboBox_toc->currentIndex();
    // The same program on both sides (compared as low bytes) copies nothing and shows no message.
    if (static_cast<uint8_t>(source) == static_cast<uint8_t>(destination)) return;
    // Order matters: the load happens after the source is selected and the store after the
    // destination is selected.
    const int status =
        program_steps::runInOrder({[source] { return program_steps::select(source); }, program_steps::load,
                                   [destination] { return program_steps::select(destination); }, program_steps::store});
    if (status != 0)
        ui::prompter().critical(this, tr("错误"), tr("复制程序设定失败!"), QMessageBox::Ok, QMessageBox::Ok);
}

// The dialog closes after the copy whether it succeeded or not; a failure has already been
// reported in the error box.
void ChangeProcedureCopyDlg::on_pushButton_ok_clicked() {
    copySettings();
    close();
}

void ChangeProcedureCopyDlg::on_pushButton_close_clicked() { close(); }
