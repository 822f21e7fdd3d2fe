#pragma once
// "settings.ini" as text only. The file keeps the layout of QSettings' INI
// files ([group] lines, key=value lines, the same quoting and escapes), so a
// file written before reads back with the same values and a file written here
// reads the same in QSettings' INI reader. Unlike that reader, no value is
// ever turned into anything but a string: "@Variant(...)", "@ByteArray(...)",
// "@Rect(...)" and the like stay the text they are (Qt's reader decodes them
// trusting the counts inside, and one that memory cannot hold ends the
// program while it opens the file).
//
// Reading follows QSettings' INI rules: comments begin with ';' (a '#' begins
// a key like any other character); a value in double quotes may hold ',', ';'
// and '='; escapes \a \b \f \n \r \t \v \" \? \' \\, \x<hex> and \<octal> give
// their characters (UTF-16 units); a backslash before a line end continues the
// line; "[General]" and lines before the first group hold keys without a group;
// keys decode %XX and %UXXXX, and '\' in a key is '/'; a group or key given
// twice keeps its last value (groups taken in name order). Bytes are Latin-1
// unless the file begins with a UTF-8 byte-order mark. Two forms of '@' are
// QSettings' ways of writing a plain string and read as one: "@@text" is
// "@text" and "@String(text)" is "text". A value with commas outside quotes,
// which QSettings would read as a list, reads as its items joined by ",".
#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QString>

namespace ini_text {

// "group/key" (or "key" without a group) -> value.
using Values = QMap<QString, QString>;

Values parse(const QByteArray& text);

// The file as QSettings' INI writer writes these strings: groups in name
// order (keys without a group first, under "[General]"), a blank line between
// groups, keys in name order, non-ASCII characters as \x escapes. Where
// QSettings' writer would change a key, this one keeps it: a group named
// "general" in any case is written "[%general]" in its own case (QSettings:
// "[%General]"), and a key "/k" under "[]" (QSettings: "k" under "[General]").
QByteArray serialize(const Values& values);

// The QSettings format over parse and serialize, registered once.
QSettings::Format settingsFormat();

}  // namespace ini_text
