/*
 * Routes the program's message boxes and file dialogs through one replaceable Prompter.
 * `DialogPrompter` is the default and shows real QMessageBox and QFileDialog windows. Every file
 * dialog is prepared the same way: Qt's own widget dialog, a proxy that writes sizes and dates in
 * the default locale, and columns sized to their texts. The save dialog completes a typed name
 * through `withFilterSuffix`, which relies on `filterSuffixes` to read the patterns out of a
 * filter. `installPrompter` swaps the process-wide instance that `prompter` returns.
 */
#include "sensor_client/prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QTreeView>
#include <QPushButton>
#include <QRegularExpression>

namespace ui {

namespace {

// QFileDialog's own save dialog keeps a typed name as it stands: this one
// completes it with the selected filter's suffix first, so that the existing
// file check and the overwrite question see the name that will be written.
class SuffixingSaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        // "fileNameEdit" is the object name of the name field in Qt's widget dialog; without that
        // field nothing is completed and the accept proceeds as usual.
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text() : QString();
        // A typed folder name is left alone, so accepting it still opens that folder. Example:
        // "scan" with the filter "Images (*.tif *.tiff)" becomes "scan.tif" before Qt's own accept
        // checks for an existing file.
        if (!typed.isEmpty() && !QFileInfo(directory().absoluteFilePath(typed)).isDir()) {
            const QString completed = withFilterSuffix(typed, selectedNameFilter(), nameFilters());
            if (completed != typed) edit->setText(completed);
        }
        QFileDialog::accept();
    }
};

// Qt's file list writes sizes and dates in the locale the process started
// with, whatever language the program shows: this one writes them in the
// program's default locale, which the language switch sets.
class LocalisedFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // Only the display text of a file system model is rewritten; other roles, and any other
        // source model, pass through unchanged.
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        constexpr int kSizeColumn = 1;
        constexpr int kDateColumn = 3;
        // The column numbers follow QFileSystemModel's order of name, size, type and date; folders
        // keep the source text in the size column.
        if (index.column() == kSizeColumn && !files->isDir(source)) return QLocale().formattedDataSize(files->size(source));
        if (index.column() == kDateColumn) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// Every file dialog is Qt's own, so that Qt's translation and the program's
// locale reach it; the size, type and date columns are as wide as their texts.
void prepareFileDialog(QFileDialog& dialog) {
    // The proxy model only takes effect, and the "treeView" child only exists, in the widget
    // dialog, so this option is set first.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the proxy's parent and so owns it.
    dialog.setProxyModel(new LocalisedFileList(&dialog));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        // The name column takes whatever width the other columns leave.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

std::unique_ptr<Prompter>& installed() {
    // Created on first use; `installPrompter` never leaves it null, so `prompter` dereferences it
    // without a check.
    static std::unique_ptr<Prompter> current = std::make_unique<DialogPrompter>();
    return current;
}

}  // namespace

Prompter& prompter() { return *installed(); }

QStringList filterSuffixes(const QString& nameFilter) {
    // The patterns stand in the last brackets, or make up the whole filter.
    static const QRegularExpression bracketed(QStringLiteral("^.*\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = bracketed.match(nameFilter);
    // `^.*` is greedy, so the last bracket pair wins: "Scan (v2) (*.tif *.tiff)" gives "*.tif
    // *.tiff". A filter without brackets is split whole.
    const QString patterns = match.hasMatch() ? match.captured(1) : nameFilter;
    QStringList suffixes;
    for (const QString& pattern : patterns.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts)) {
        // Skips "*." alone as too short, and skips "*" or "data.tif", which do not start with
        // "*.".
        if (!pattern.startsWith(QLatin1String("*.")) || pattern.size() < 3) continue;
        const QString suffix = pattern.mid(1);
        // A pattern with a wildcard left after its first star, such as "*.t?f", names no single
        // suffix.
        if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) || suffix.contains(QLatin1Char('[')))
            continue;
        suffixes << suffix;
    }
    return suffixes;
}

QString withFilterSuffix(const QString& name, const QString& selectedFilter, const QStringList& offeredFilters) {
    const QStringList suffixes = filterSuffixes(selectedFilter);
    if (name.isEmpty() || suffixes.isEmpty()) return name;
    // The selected filter is added in case the offered list lacks it. The name must be longer than
    // the suffix, so a bare ".tif" counts as having no name and becomes ".tif.tif". `endsWith`
    // compares case-sensitively: "scan.TIF" with "(*.tif)" selected becomes "scan.TIF.tif".
    for (const QString& filter : offeredFilters + QStringList{selectedFilter})
        for (const QString& suffix : filterSuffixes(filter))
            if (name.endsWith(suffix) && name.size() > suffix.size()) return name;
    // Example: "scan" with "(*.zps)" selected gives "scan.zps", while "scan.tiff" is kept as typed
    // when "(*.tif *.tiff)" is also offered.
    return name + suffixes.first();
}

std::unique_ptr<Prompter> installPrompter(std::unique_ptr<Prompter> replacement) {
    // A null replacement reinstalls the default dialog prompter, so the installed one is never
    // null.
    if (!replacement) replacement = std::make_unique<DialogPrompter>();
    // The caller gets the prompter that was installed before; dropping it destroys it.
    std::swap(installed(), replacement);
    return replacement;
}

QMessageBox::StandardButton DialogPrompter::information(QWidget* parent, const QString& title, const QString& text,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton) {
    // The four standard boxes forward unchanged to the QMessageBox static functions.
    return QMessageBox::information(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton DialogPrompter::question(QWidget* parent, const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton DialogPrompter::warning(QWidget* parent, const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
    return QMessageBox::warning(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton DialogPrompter::critical(QWidget* parent, const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    return QMessageBox::critical(parent, title, text, buttons, defaultButton);
}

int DialogPrompter::ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                        const QStringList& buttonTexts, int defaultIndex) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> buttons;
    // Every button gets AcceptRole, so the buttons are told apart only by pointer; their order in
    // `buttons` matches `buttonTexts`.
    for (const QString& label : buttonTexts) buttons.append(box.addButton(label, QMessageBox::AcceptRole));
    // An out-of-range `defaultIndex` leaves the box without a default button.
    if (defaultIndex >= 0 && defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex]);
    box.exec();
    // `indexOf` gives -1 when the clicked button is none of the added ones, including when no
    // button was clicked.
    return static_cast<int>(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}

QString DialogPrompter::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter, QString* selectedFilter) {
    QFileDialog dialog(parent, caption, dir, filter);
    prepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // `selectedFilter` works both ways: a non-empty value preselects that filter, and it is
    // overwritten only when the dialog is accepted.
    if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted) return {};
    if (selectedFilter) *selectedFilter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString DialogPrompter::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter, QString* selectedFilter) {
    SuffixingSaveDialog dialog(parent, caption, dir, filter);
    prepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
    // `SuffixingSaveDialog::accept` completed the name field before Qt's accept read it, so
    // `selectedFiles` holds the completed name.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QString chosenFilter = dialog.selectedNameFilter();
    if (selectedFilter) *selectedFilter = chosenFilter;
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString DialogPrompter::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
    QFileDialog dialog(parent, caption, dir);
    prepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    // Only folders are listed; the result is the chosen folder, or empty when the dialog is
    // cancelled.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList folders = dialog.selectedFiles();
    return folders.isEmpty() ? QString() : folders.first();
}

}  // namespace ui
