#pragma once
// Building blocks of the pages' forms, which are written in code the way uic
// would write them: every widget gets its object name (slots connect by it and
// tests find widgets by it), every text is set again in retranslateUi.
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace forms {

// A widget of type T with its object name.
template <typename T>
T* make(QWidget* parent, const char* name) {
    T* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSpinBox* spinBox(QWidget* parent, const char* name, int minimum, int maximum, int value);
QDoubleSpinBox* doubleSpinBox(QWidget* parent, const char* name, double minimum, double maximum, int decimals,
                              double step, double value);
// A combo box filled with count empty items (retranslateUi sets their texts).
QComboBox* comboBox(QWidget* parent, const char* name, int count);
// Sets the item texts of a combo box filled by comboBox().
void setItemTexts(QComboBox* combo, const QStringList& texts);

// A grid of label / field rows.
QGridLayout* grid(QWidget* parent);
// Narrow margins for a page's own layout: the pages sit in a narrow column.
void tightenPage(QLayout* layout);
// The page font: the system's own on Windows, Noto CJK elsewhere.
QFont pageFont(int pointSize = 9);
// Group box titles are drawn bold, their contents not.
QString boldTitleStyle();

// The form of the small program dialogs (copy, rename): 380 x 140, two rows
// of a label ("label", "label_2") and a field, over the buttons
// "pushButton_ok" and "pushButton_close" on the right.
template <typename Field>
struct TwoFieldForm {
    QLabel* label;
    Field* first;
    QLabel* label_2;
    Field* second;
    QPushButton* pushButton_ok;
    QPushButton* pushButton_close;
};

// Names, sizes and lays out the dialog around the widgets of the form.
void layOutTwoFieldForm(QDialog* dialog, const char* dialogName, QLabel* label, QWidget* first, QLabel* label_2,
                        QWidget* second, QPushButton* ok, QPushButton* close);

template <typename Field>
TwoFieldForm<Field> twoFieldForm(QDialog* dialog, const char* dialogName, const char* firstName,
                                 const char* secondName) {
    TwoFieldForm<Field> form;
    form.label = make<QLabel>(dialog, "label");
    form.first = make<Field>(dialog, firstName);
    form.label_2 = make<QLabel>(dialog, "label_2");
    form.second = make<Field>(dialog, secondName);
    form.pushButton_ok = make<QPushButton>(dialog, "pushButton_ok");
    form.pushButton_close = make<QPushButton>(dialog, "pushButton_close");
    layOutTwoFieldForm(dialog, dialogName, form.label, form.first, form.label_2, form.second, form.pushButton_ok,
                       form.pushButton_close);
    return form;
}

}  // namespace forms
