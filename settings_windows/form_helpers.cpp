/*
 * Factory helpers for the settings forms. Each widget is made through make(), so it has an object
 * name for connectSlotsByName, and its range, value or item count is set at creation. Combo boxes
 * start with empty items that setItemTexts fills later, from retranslateUi. Layout, font and style
 * helpers keep the pages' spacing and look alike, and layOutTwoFieldForm arranges the small
 * program dialogs.
 */
#include "settings_windows/form_helpers.h"

namespace forms {

QSpinBox* spinBox(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    QSpinBox* box = make<QSpinBox>(parent, name);
    // The range is set before the value, so the value is clamped to the new range rather than the
    // default one.
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QDoubleSpinBox* doubleSpinBox(QWidget* parent, const char* name, double minimum, double maximum, int decimals,
                              double step, double value) {
    QDoubleSpinBox* box = make<QDoubleSpinBox>(parent, name);
    // Decimals come first because they affect how the range and value are rounded.
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

QComboBox* comboBox(QWidget* parent, const char* name, int count) {
    QComboBox* combo = make<QComboBox>(parent, name);
    // Placeholders only; the count fixes how many texts setItemTexts can place.
    for (int i = 0; i < count; ++i) combo->addItem(QString());
    return combo;
}

void setItemTexts(QComboBox* combo, const QStringList& texts) {
    // Stops at the shorter of the two lists: extra texts are ignored and extra items keep their
    // old text.
    for (int i = 0; i < texts.size() && i < combo->count(); ++i) combo->setItemText(i, texts[i]);
}

QGridLayout* grid(QWidget* parent) {
    auto* layout = new QGridLayout(parent);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(3);
    return layout;
}

void tightenPage(QLayout* layout) {
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
}

QFont pageFont(int pointSize) {
    QFont font;
    // Families are tried in order, so the first one installed is used.
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(pointSize);
    return font;
}

QString boldTitleStyle() { return QStringLiteral("QGroupBox { font-weight: bold; }"); }

void layOutTwoFieldForm(QDialog* dialog, const char* dialogName, QLabel* label, QWidget* first, QLabel* label_2,
                        QWidget* second, QPushButton* ok, QPushButton* close) {
    dialog->setObjectName(QString::fromLatin1(dialogName));
    // Initial size only; the layout can still grow the dialog.
    dialog->resize(380, 140);
    dialog->setFont(pageFont());
    // The layout is installed on the dialog and owns the nested grid and button rows that are
    // added to it.
    auto* layout = new QVBoxLayout(dialog);
    auto* rows = new QGridLayout();
    rows->addWidget(label, 0, 0);
    rows->addWidget(first, 0, 1);
    rows->addWidget(label_2, 1, 0);
    rows->addWidget(second, 1, 1);
    // Only the field column stretches, so the labels keep their width.
    rows->setColumnStretch(1, 1);
    layout->addLayout(rows);
    auto* buttons = new QHBoxLayout();
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

}  // namespace forms
