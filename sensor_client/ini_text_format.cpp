/*
 * Reads and writes an INI-style text format and registers it with QSettings. parse skips a UTF-8
 * byte order mark, which also makes UTF-8 the codec for values. splitGroups then cuts the text
 * into byte runs per "[group]" header. nextLine walks the logical lines of each run, and each line
 * with an '=' becomes a key, prefixed by its group, and an unescaped value. serialize goes the
 * other way: it splits each key at its first '/', writes the ungrouped keys under "[General]",
 * then each group, with keys percent-escaped and values backslash-escaped. settingsFormat hands
 * readDevice and writeDevice to QSettings.
 */
#include "sensor_client/ini_text_format.h"

#include <QIODevice>
#include <QStringList>
#include <QTextCodec>

#include <cstring>

namespace ini_text {

namespace {

constexpr unsigned kSpace = 1;    // skipped before a line
constexpr unsigned kSpecial = 2;  // ends a run of plain characters in a line

// Line ends are both flags: they are skipped as white space before a line starts, but once text
// has begun they end it.
unsigned traits(char ch) {
    switch (ch) {
    case '\t':
    case ' ': return kSpace;
    case '\n':
    case '\r': return kSpace | kSpecial;
    case '"':
    case ';':
    case '=':
    case '\\': return kSpecial;
    default: return 0;
    }
}

bool isHexDigit(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }

// Expects a digit that isHexDigit accepted; 'c' and 'C' both give 12.
unsigned hexValue(char ch) {
    return ch <= '9' ? unsigned(ch - '0') : ch <= 'F' ? unsigned(ch - 'A' + 10) : unsigned(ch - 'a' + 10);
}

// Only the low 16 bits survive, so an escape worth 0x12345 yields U+2345.
QChar unit(unsigned code) { return QChar(static_cast<ushort>(code & 0xFFFF)); }

// One logical line of text from pos on: leading white space and ';' comment
// lines skipped; a line end inside double quotes or behind a backslash belongs
// to the line; a ';' outside quotes ends it. equals is the first '=' outside
// quotes (-1: none). False at the end of the text.
struct Line {
    int start = 0;
    int length = 0;
    int equals = -1;
};

bool nextLine(const QByteArray& text, int& pos, Line& line) {
    const int size = text.size();
    bool inQuotes = false;
    line.equals = -1;
    int start = pos;
    while (start < size && (traits(text.at(start)) & kSpace)) ++start;
    int i = start;
    while (i < size) {
        const char ch = text.at(i++);
        if (!(traits(ch) & kSpecial)) continue;
        if (ch == '=') {
            if (!inQuotes && line.equals < 0) line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                // Steps back so the line end is not part of the line; the next call skips it as
                // white space.
                --i;
                break;
            }
        } else if (ch == '\\') {
            // The byte after a backslash is taken whatever it is, so an escaped '"' does not
            // toggle quoting. A CR-LF or LF-CR pair after the backslash is consumed together.
            if (i < size) {
                const char escaped = text.at(i++);
                if (i < size) {
                    const char next = text.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) {  // ';' first on the line: a comment
            while (i < size && text.at(i) != '\n' && text.at(i) != '\r') ++i;
            while (i < size && (traits(text.at(i)) & kSpace)) ++i;
            // The line restarts after the comment and any white space behind it, so the comment's
            // bytes never reach the caller.
            start = i;
        } else if (!inQuotes) {  // ';' after text: the rest is a comment line of its own
            // Leaves pos on the ';', so the next call sees it first on its line and reads it as a
            // comment.
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.length = i - start;
    // False when only white space or comments remained, e.g. "  ; note\n".
    return line.length > 0;
}

// A key or group name: bytes as Latin-1, %XX and %UXXXX as characters, '\' as '/'.
QString unescapedKey(const QByteArray& text, int from, int to) {
    QString key;
    int i = from;
    while (i < to) {
        const char ch = text.at(i);
        if (ch == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        // A '%' that is the last byte stays literal.
        if (ch != '%' || i == to - 1) {
            key += QLatin1Char(ch);
            ++i;
            continue;
        }
        int first = i + 1;
        int digits = 2;
        // "%41" gives 'A' and "%U20AC" gives U+20AC.
        if (text.at(first) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        // Too few bytes or a non-hex digit keeps the '%' literally, and the scan resumes at the
        // byte after it.
        const int code = first + digits <= to ? text.mid(first, digits).toInt(&ok, 16) : 0;
        if (!ok) {
            key += QLatin1Char('%');
            ++i;
            continue;
        }
        key += unit(static_cast<unsigned>(code));
        i = first + digits;
    }
    return key;
}

// Never cuts below limit, so spaces that came from quotes or escapes before limit survive.
void chopTrailingSpaces(QString& text, int limit) {
    int n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t'))) --n;
    text.truncate(n);
}

// The items of a value, unquoted and unescaped; more than one only when a
// comma outside quotes made it a list. Spaces around items are dropped unless
// quoted or escaped; a value that ends inside an escape keeps its spaces.
QStringList unescapedItems(const QByteArray& text, int from, int to, QTextCodec* codec) {
    // Parallel tables: the index of the escape letter in kEscapes picks the byte in kEscaped; 'n'
    // is at index 4 and gives '\n'.
    static const char kEscapes[] = "abfnrtv\"?'\\";
    static const char kEscaped[] = "\a\b\f\n\r\t\v\"?'\\";
    QStringList items;
    QString current;
    bool isList = false;
    bool inQuotes = false;
    bool currentQuoted = false;
    bool endedInEscape = false;
    int chopLimit = 0;
    int i = from;
    const auto skipSpaces = [&] {
        while (i < to && (text.at(i) == ' ' || text.at(i) == '\t')) ++i;
        chopLimit = current.size();
    };
    skipSpaces();
    while (i < to && !endedInEscape) {
        const char ch = text.at(i);
        if (ch == '\\') {
            if (++i >= to) {
                endedInEscape = true;
                break;
            }
            const char code = text.at(i++);
            // The zero check is needed because strchr would match the terminating NUL of kEscapes.
            const char* simple = code ? std::strchr(kEscapes, code) : nullptr;
            if (simple) {
                current += QLatin1Char(kEscaped[simple - kEscapes]);
            } else if ((code == 'x' && i < to && isHexDigit(text.at(i))) || (code >= '0' && code <= '7')) {
                const bool hex = code == 'x';
                unsigned value = hex ? 0 : unsigned(code - '0');
                while (i < to && (hex ? isHexDigit(text.at(i)) : (text.at(i) >= '0' && text.at(i) <= '7')))
                    value = hex ? (value << 4) + hexValue(text.at(i++)) : (value << 3) + unsigned(text.at(i++) - '0');
                current += unit(value);
                // Digits that run to the end of the value end it inside an escape, so the
                // trailing-space chop at the end is skipped.
                endedInEscape = i >= to;
            } else if (code == 'x' && i >= to) {
                endedInEscape = true;
            } else if (code == '\n' || code == '\r') {  // a continued line
                // An escaped line end and its differing partner byte are dropped, joining the next
                // line's text.
                if (i < to && (text.at(i) == '\n' || text.at(i) == '\r') && text.at(i) != code) ++i;
            }  // any other escaped character is dropped
            // Moving chopLimit keeps escaped white space; in "x\t" the tab stays although it is
            // trailing.
            chopLimit = current.size();
        } else if (ch == '"') {
            ++i;
            currentQuoted = true;
            inQuotes = !inQuotes;
            // After a closing quote the spaces that follow are skipped. Because currentQuoted is
            // set, the item is never chopped.
            if (!inQuotes) skipSpaces();
        } else if (ch == ',' && !inQuotes) {
            // Trailing spaces of an unquoted item are dropped at each comma outside quotes; "a ,
            // b" gives "a" and "b".
            if (!currentQuoted) chopTrailingSpaces(current, chopLimit);
            isList = true;
            items << current;
            current.clear();
            currentQuoted = false;
            ++i;
            skipSpaces();
        } else {
            int end = i + 1;
            while (end < to && text.at(end) != '\\' && text.at(end) != '"' && text.at(end) != ',') ++end;
            // A run of plain bytes up to the next backslash, quote or comma is decoded with the
            // codec if one is set, else as Latin-1.
            current += codec ? codec->toUnicode(text.constData() + i, end - i)
                             : QString::fromLatin1(text.constData() + i, end - i);
            i = end;
        }
    }
    if (!endedInEscape && !currentQuoted) chopTrailingSpaces(current, chopLimit);
    // Without a comma the result is the single final item.
    if (!isList) items.clear();
    items << current;
    return items;
}

// QSettings' two ways of writing a plain string that would otherwise read as
// something else. Every other '@' form stays as it is.
QString plainString(const QString& item) {
    // "@String(x)" gives "x" and "@@x" gives "@x".
    if (item.startsWith(QLatin1String("@String(")) && item.endsWith(QLatin1Char(')')))
        return item.mid(8, item.size() - 9);
    if (item.startsWith(QLatin1String("@@"))) return item.mid(1);
    return item;
}

QString unescapedValue(const QByteArray& text, int from, int to, QTextCodec* codec) {
    QStringList items = unescapedItems(text, from, to, codec);
    for (QString& item : items) item = plainString(item);
    // The items are joined again, so the value "a, b" is read as "a,b".
    return items.join(QLatin1Char(','));
}

// Groups ("" or "name/") to the bytes of their lines; a group given twice has
// its two parts joined by a line end.
using GroupTexts = QMap<QString, QByteArray>;

GroupTexts splitGroups(const QByteArray& text, int pos) {
    GroupTexts groups;
    QString group;
    int groupStart = 0;
    // Appends the bytes from groupStart up to end to the current group's text, after a '\n' if
    // that group already has text.
    const auto keep = [&](int end) {
        QByteArray& lines = groups[group];
        if (!lines.isEmpty()) lines.append('\n');
        lines += text.mid(groupStart, end - groupStart);
    };
    Line line;
    while (nextLine(text, pos, line)) {
        // Only lines starting with '[' are headers; all other bytes stay in the spans that keep
        // copies.
        if (text.at(line.start) != '[') continue;
        keep(line.start);
        const int close = text.indexOf(']', line.start);
        // The name ends at ']' if one is on the line, otherwise at the line end.
        const int nameEnd = close < 0 || close >= line.start + line.length ? line.start + line.length : close;
        const QByteArray name = text.mid(line.start + 1, nameEnd - line.start - 1).trimmed();
        // "[General]" in any case means no group; "[%General]" names a real group "General/".
        if (name.compare("general", Qt::CaseInsensitive) == 0) {
            group.clear();
        } else {
            group = name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.mid(1))
                                                                        : unescapedKey(name, 0, name.size());
            group += QLatin1Char('/');
        }
        // The group's text begins where nextLine stopped, just past the header line.
        groupStart = pos;
    }
    keep(text.size());
    return groups;
}

// --------------------------------------------------------------- writing

void appendEscapedKey(const QString& key, QByteArray& out) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < key.size(); ++i) {
        const ushort ch = key.at(i).unicode();
        // A '\' before the '=' would escape it: a '/' that ends a key goes as %2F.
        if (ch == '/' && i + 1 < key.size()) {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHex[ch / 16];
            out += kHex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(ch >> shift) & 0xF];
        }
    }
}

void appendEscapedValue(const QString& value, QByteArray& out) {
    QString text = value;
    // A NUL makes the value "@String(...)" and a leading '@' is doubled; plainString undoes both
    // on reading.
    if (text.contains(QChar(0)))
        text = QLatin1String("@String(") + text + QLatin1Char(')');
    else if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));

    const int start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;  // a hex digit after \x.. or \0 would extend that escape
    for (const QChar c : text) {
        const ushort ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=') needsQuotes = true;
        // A hex digit right after "\0" or "\x.." is itself escaped: NUL then '1' is written
        // "\0\x31", so it is not read back as "\01".
        if (escapeNextIfDigit && ch < 0x80 && isHexDigit(char(ch))) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case 0:
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            // Control characters and every code unit from 0x7F up go out as lowercase hex, e.g.
            // U+00E9 as "\xe9".
            if (ch <= 0x1F || ch >= 0x7F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                out += char(ch);
            }
        }
    }
    // Quotes are added when the value holds ';', ',' or '=', or when its written bytes begin or
    // end with a space.
    if (needsQuotes || (out.size() > start && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// Always reports success; whatever parse skipped is simply absent from the map.
bool readDevice(QIODevice& device, QSettings::SettingsMap& map) {
    const Values values = parse(device.readAll());
    for (auto it = values.cbegin(); it != values.cend(); ++it) map.insert(it.key(), it.value());
    // What could not be read is left out; the rest is the file's.
    return true;
}

bool writeDevice(QIODevice& device, const QSettings::SettingsMap& map) {
    Values values;
    for (auto it = map.cbegin(); it != map.cend(); ++it) values.insert(it.key(), it.value().toString());
    const QByteArray text = serialize(values);
    // Success only when every byte was written.
    return device.write(text) == text.size();
}

}  // namespace

Values parse(const QByteArray& text) {
    QTextCodec* codec = nullptr;
    int pos = 0;
    // Only a leading UTF-8 byte order mark selects a codec. Keys are always read as Latin-1 plus
    // percent escapes.
    if (text.startsWith("\xEF\xBB\xBF")) {
        codec = QTextCodec::codecForName("UTF-8");
        pos = 3;
    }
    Values values;
    const GroupTexts groups = splitGroups(text, pos);
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QByteArray& lines = group.value();
        int linePos = 0;
        Line line;
        while (nextLine(lines, linePos, line)) {
            // Lines without an unquoted '=' are ignored.
            if (line.equals < 0) continue;
            int keyEnd = line.equals;
            while (keyEnd > line.start && (lines.at(keyEnd - 1) == ' ' || lines.at(keyEnd - 1) == '\t')) --keyEnd;
            // A key that occurs again replaces the earlier value.
            values.insert(group.key() + unescapedKey(lines, line.start, keyEnd),
                          unescapedValue(lines, line.equals + 1, line.start + line.length, codec));
        }
    }
    return values;
}

QByteArray serialize(const Values& values) {
    Values general;              // keys without a group
    QMap<QString, Values> groups;  // by group name (an empty name too: keys such as "/k")
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Splits at the first '/': "a/b/c" becomes key "b/c" in group "a", written as "b\c".
        const int slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            general.insert(it.key(), it.value());
        else
            groups[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    const auto appendGroup = [&out](const QByteArray& header, const Values& keys) {
        if (!out.isEmpty()) out += '\n';
        out += header + '\n';
        for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
            appendEscapedKey(key.key(), out);
            out += '=';
            appendEscapedValue(key.value(), out);
            out += '\n';
        }
    };
    // Ungrouped keys come first, under "[General]".
    if (!general.isEmpty()) appendGroup("[General]", general);
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        QByteArray name;
        appendEscapedKey(group.key(), name);
        // "[General]" holds the keys without a group.
        const bool general = name.compare("general", Qt::CaseInsensitive) == 0;
        // A group whose name is "general" in any case is written as "[%general]" so parse keeps it
        // as a group.
        appendGroup((general ? "[%" : "[") + name + ']', group.value());
    }
    return out;
}

QSettings::Format settingsFormat() {
    // The static runs registerFormat once, on the first call; later calls return the same format.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readDevice, writeDevice, Qt::CaseSensitive);
    return format;
}

}  // namespace ini_text
