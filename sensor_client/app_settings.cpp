/*
 * Keeps one QSettings object for the process, created on first use in a holder behind a recursive
 * mutex, and reads and writes it by group and key. The mutex is recursive because nested calls,
 * such as programNames reading through settingsString, lock it again on the same thread. Writes
 * are stored as text and synced at once. reopenAppSettings syncs the current object and replaces
 * it with a new one.
 */
#include "sensor_client/app_settings.h"

#include <QFileInfo>
#include <QLocale>

#include <memory>

#include "sensor_client/ini_text_format.h"

namespace {

const QString kFileName = QStringLiteral("settings.ini");

std::unique_ptr<AppSettingsHolder>& holder() {
    static std::unique_ptr<AppSettingsHolder> instance;
    return instance;
}

QString path(const QString& group, const QString& key) { return group + QLatin1Char('/') + key; }

QVariant value(const QString& group, const QString& key, const QVariant& defaultValue) {
    // The lock is held across the read, so reopenAppSettings cannot swap the object between
    // fetching it and reading from it.
    AppSettingsLock lock(appSettingsMutex());
    return appSettings()->value(path(group, key), defaultValue);
}

}  // namespace

// An empty name falls back to settings.ini, and the file is read in the format from
// ini_text::settingsFormat.
AppSettingsHolder::AppSettingsHolder(const QString& fileName)
    : fileName_(fileName.isEmpty() ? kFileName : fileName),
      settings_(std::make_unique<QSettings>(fileName_, ini_text::settingsFormat())) {}

std::recursive_mutex& appSettingsMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

QSettings* appSettings() {
    AppSettingsLock lock(appSettingsMutex());
    // Created on the first call; later calls return the same object until reopenAppSettings
    // replaces it.
    if (!holder()) holder() = std::make_unique<AppSettingsHolder>(kFileName);
    return &holder()->settings();
}

// One object for the process: the cached pointer is the same one.
QSettings* appSettingsCached() { return appSettings(); }

QString appSettingsFolder() {
    AppSettingsLock lock(appSettingsMutex());
    return QFileInfo(appSettings()->fileName()).absolutePath();
}

bool appSettingsFolderIsTemporary() {
    const QString temporary = qEnvironmentVariable("MIREVO_TEMPORARY_WORK_DIR");
    if (temporary.isEmpty()) return false;
    // Both as the file system resolves them: a temporary folder may lie behind a link.
    const QString named = QFileInfo(temporary).canonicalFilePath();
    // canonicalFilePath is empty for a path that doesn't exist, so a missing temporary folder
    // gives false rather than matching an empty settings path.
    return !named.isEmpty() && named == QFileInfo(appSettingsFolder()).canonicalFilePath();
}

void reopenAppSettings() {
    AppSettingsLock lock(appSettingsMutex());
    // Pending changes are written before the old object goes, so the new one reads them back from
    // the file.
    if (holder()) holder()->settings().sync();
    holder() = std::make_unique<AppSettingsHolder>(kFileName);
}

int settingsInt(const QString& group, const QString& key, int defaultValue) {
    // A stored value that isn't a number reads as 0 through QVariant::toInt, not as the default.
    return value(group, key, defaultValue).toInt();
}

double settingsDouble(const QString& group, const QString& key, double defaultValue) {
    return value(group, key, defaultValue).toDouble();
}

QString settingsString(const QString& group, const QString& key, const QString& defaultValue) {
    return value(group, key, defaultValue).toString();
}

void setSettingsString(const QString& group, const QString& key, const QString& text) {
    AppSettingsLock lock(appSettingsMutex());
    QSettings* settings = appSettings();
    settings->setValue(path(group, key), text);
    // On disk at once: other programs and the next start read the file.
    settings->sync();
}

int settingsInt(const settings_keys::IntKey& key) {
    return settingsInt(QString::fromUtf8(key.group), QString::fromUtf8(key.key), key.defaultValue);
}

double settingsDouble(const settings_keys::DoubleKey& key) {
    return settingsDouble(QString::fromUtf8(key.group), QString::fromUtf8(key.key), key.defaultValue);
}

QString settingsString(const settings_keys::TextKey& key) {
    return settingsString(QString::fromUtf8(key.group), QString::fromUtf8(key.key),
                          QString::fromUtf8(key.defaultValue));
}

void setSettingsString(const settings_keys::Key& key, const QString& text) {
    setSettingsString(QString::fromUtf8(key.group), QString::fromUtf8(key.key), text);
}

void setSettingsInt(const settings_keys::Key& key, int number) { setSettingsString(key, QString::number(number)); }

void setSettingsDouble(const settings_keys::Key& key, double number) {
    // Six significant digits: 3.14159265 is stored as 3.14159 and reads back as that.
    setSettingsString(key, QString::number(number, 'g', 6));
}

int selectedProgram() { return settingsInt(settings_keys::kSelectedProgram); }

void setSelectedProgram(int row) { setSettingsInt(settings_keys::kSelectedProgram, row); }

QStringList programNames() {
    AppSettingsLock lock(appSettingsMutex());
    QString text = settingsString(settings_keys::kProgramList);
    // A list shorter than ten characters, an empty one included, is replaced by the default list,
    // saved and read back. The split keeps empty parts, so "a,,b" gives three names.
    if (text.size() < 10) {
        setSettingsString(settings_keys::kProgramList, QString::fromUtf8(settings_keys::kDefaultProgramList));
        text = settingsString(settings_keys::kProgramList);
    }
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

int languageIndexFor(int storedIndex, QLocale::Language systemLanguage) {
    // A stored index of 0 or more wins. Otherwise a Chinese system gives 0 and any other language
    // gives 1, so -1 on an English system gives 1.
    if (storedIndex >= 0) return storedIndex;
    return systemLanguage == QLocale::Chinese ? 0 : 1;
}

int languageIndex() {
    return languageIndexFor(settingsInt(settings_keys::kLanguageIndex), QLocale::system().language());
}

void setLanguageIndex(int index) { setSettingsInt(settings_keys::kLanguageIndex, index); }
