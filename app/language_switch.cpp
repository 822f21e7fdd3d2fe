/*
 * Carries out the application-wide steps of a language switch as free functions. They load the
 * program's translation from resources, load or drop Qt's own translation, set the default locale,
 * adjust the style sheet's font, relabel the title-bar styles and store the index.
 * installQtTranslation applies the locale itself before it touches the translator.
 */
#include "app/language_switch.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/myqss.h"
#include "sensor_client/app_settings.h"
#include "sensor_client/log_helper.h"

namespace language_switch {

const char* const kChineseFontRule = "QWidget{font-family: Microsoft YaHei UI;}";

// Any language other than English gets the Chinese file.
QString translationFile(Language language) {
    return language == kEnglish ? QStringLiteral(":/lag/res/Translation_en/Translation_en.qm")
                                : QStringLiteral(":/lag/res/Translation_en/Translation_zh.qm");
}

void logSwitch(Language language) {
    LogHelper::logFormat(CLOG_LEVEL::RINFO, nullptr, nullptr, __LINE__,
                         language == kEnglish ? "ChangeEnglish" : "ChangeChinese");
}

// The translator is installed even when loading failed; the result only reports whether the load
// worked.
bool installTranslation(Language language, QTranslator* translator) {
    const bool loaded = translator->load(translationFile(language));
    QCoreApplication::installTranslator(translator);
    return loaded;
}

QString qtTranslationsFolder() { return QLibraryInfo::location(QLibraryInfo::TranslationsPath); }

void applyLocale(Language language) {
    // Numbers keep the form they have everywhere else in the program: no
    // group separators in either language.
    QLocale locale = language == kEnglish ? QLocale(QLocale::English, QLocale::UnitedStates)
                                          : QLocale(QLocale::Chinese, QLocale::China);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
}

bool installQtTranslation(Language language, QTranslator* qtTranslator) {
    applyLocale(language);
    // Removed first, so English ends with no Qt translator and Chinese installs a freshly loaded
    // one. A failed Chinese load also leaves none installed.
    QCoreApplication::removeTranslator(qtTranslator);
    if (language == kEnglish) return true;
    // Locale zh_CN, prefix "qtbase" and separator "_" make QTranslator look for qtbase_zh_CN.qm in
    // Qt's translations folder.
    if (!qtTranslator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                            qtTranslationsFolder())) {
        LogHelper::logFormat(CLOG_LEVEL::RWARNING, nullptr, nullptr, __LINE__,
                             "Qt's Chinese translation qtbase_zh_CN.qm is missing in %s",
                             qtTranslationsFolder().toLocal8Bit().constData());
        return false;
    }
    QCoreApplication::installTranslator(qtTranslator);
    return true;
}

void applyStyleSheet(Language language) {
    // Without a widget application there is no style sheet to change.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    // Each switch to Chinese appends the rule again, so repeated switches grow the sheet.
    if (language == kChinese)
        app->setStyleSheet(app->styleSheet() + QString::fromLatin1(kChineseFontRule));
    else
        app->setStyleSheet(app->styleSheet());
}

void setTitleBarLanguage(Language language) {
    // The application takes ownership of the style installed at start-up (as
    // its child); with a style sheet in force, QApplication::style() is the
    // sheet's own style in front of it.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Covers both the style installed at start-up and the one Qt is using at the moment.
    for (myqss* style : app->findChildren<myqss*>()) style->setLanguageIndex(language);
    if (auto* style = qobject_cast<myqss*>(QApplication::style())) style->setLanguageIndex(language);
}

void storeChoice(Language language) { setLanguageIndex(language); }

// Any stored index other than 1, including a missing or out-of-range one, starts in Chinese.
Language startupLanguage(int languageIndex) { return languageIndex == 1 ? kEnglish : kChinese; }

}  // namespace language_switch
