/*
 * Reads and rewrites a settings file line by line, holding each line twice: as raw bytes, which
 * are what gets saved, and as decoded text, which is what gets searched. A lookup finds the
 * section header, then the key below it, parsing the lines afresh, so there is no index to
 * maintain. The typed readers and writers are thin layers over lookup and writeString. A write
 * reloads the file, changes the lines in memory and then replaces the file as a whole. m_lines and
 * m_texts share their indexes, so an insertion in one needs the same insertion in the other.
 */
#include "base/profilefile.h"

#include "base/replacefile.h"
#include "base/textrules.h"

#include "base/settings.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace
{

const QByteArray kBom("\xEF\xBB\xBF", 3);

// Blue sits in the high byte of the 24-bit colour and red in the low one, which is why clRed is
// 0x0000FF and clBlue 0xFF0000.
struct NamedColour {
    const char *name;
    quint32 bgr;
};

// The fixed colours that have names in the settings file; colours picked in a colour dialog
// that match none of them are written in the "$" form.
const NamedColour kColours[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},   {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;  // section or key name
    QString value; // key value, blanks and enclosing quotes removed
};

// Blank lines, comments, a "[" without a "]" and lines without a name before "=" stay
// LineKind::Other. The searches step over those, and they neither end a section nor count as keys.
ParsedLine parseLine(const QString &text)
{
    ParsedLine parsed;
    const QString line = text.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
        return parsed;
    if (line.startsWith(QLatin1Char('['))) {
        // The last "]" closes the header, so "[a]b]" names the section "a]b"; text after that
        // bracket is ignored.
        const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            parsed.kind = LineKind::Section;
            parsed.name = line.mid(1, close - 1).trimmed();
        }
        return parsed;
    }
    // The first "=" splits the line, so a value may contain more of them: "a=b=c" is key "a" with
    // value "b=c".
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return parsed;
    parsed.name = line.left(equals).trimmed();
    if (parsed.name.isEmpty())
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.value = line.mid(equals + 1).trimmed();
    // Two characters are the least that can hold a pair; without this check a lone quote would
    // match itself as both ends. One pair at most is removed.
    if (parsed.value.size() >= 2) {
        const QChar first = parsed.value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) &&
            parsed.value.back() == first)
            parsed.value = parsed.value.mid(1, parsed.value.size() - 2);
    }
    return parsed;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decodeLine(const QByteArray &bytes, textencoding::Encoding encoding)
{
    // Works on a copy, because the caller's bytes must keep their carriage return for saving.
    QByteArray body = bytes;
    if (body.endsWith('\r'))
        body.chop(1);
    return encoding == textencoding::Encoding::Gbk ? textencoding::decodeGbk(body)
                                                   : QString::fromUtf8(body);
}

} // namespace

ProfileFile::ProfileFile(const QString &path) : m_path(path)
{
    load();
}

// Resets every field first, since writeString calls this on an object that already holds an
// earlier reading of the file.
void ProfileFile::load()
{
    m_lines.clear();
    m_texts.clear();
    m_bom = false;
    m_encoding = textencoding::Encoding::Utf8;
    m_unreadable = false;

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // For a path that does not exist the flag stays false, which is what lets writeString
        // create the file.
        m_unreadable = QFileInfo::exists(m_path);
        return;
    }
    QByteArray body = file.readAll();
    file.close();

    if (body.startsWith(kBom)) {
        m_bom = true;
        body.remove(0, kBom.size());
    }
    // Plain ASCII is also valid UTF-8, so such a file counts as UTF-8; GBK is assumed only for
    // bytes that fail the check.
    m_encoding = textencoding::isValidUtf8(body) ? textencoding::Encoding::Utf8
                                                 : textencoding::Encoding::Gbk;
    qsizetype start = 0;
    // "a\nb" becomes "a", terminated, and "b", not terminated. A line feed at the very end adds no
    // empty line after it, so saving gives back the same bytes.
    while (start < body.size()) {
        const qsizetype feed = body.indexOf('\n', start);
        Line line;
        if (feed < 0) {
            line.bytes = body.mid(start);
            start = body.size();
        } else {
            line.bytes = body.mid(start, feed - start);
            line.terminated = true;
            start = feed + 1;
        }
        m_texts.append(decodeLine(line.bytes, m_encoding));
        m_lines.append(line);
    }
}

int ProfileFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_texts.size(); ++i) {
        const ParsedLine parsed = parseLine(m_texts.at(i));
        if (parsed.kind == LineKind::Section && sameName(parsed.name, section))
            return i;
    }
    return -1;
}

// Stops at the next header whatever its name, so keys under a second header of the same section
// are not found.
int ProfileFile::findKey(int sectionLine, const QString &key) const
{
    for (int i = sectionLine + 1; i < m_texts.size(); ++i) {
        const ParsedLine parsed = parseLine(m_texts.at(i));
        if (parsed.kind == LineKind::Section)
            return -1;
        if (parsed.kind == LineKind::Key && sameName(parsed.name, key))
            return i;
    }
    return -1;
}

// Leaves the output untouched when it returns false. A key that is present with nothing after "="
// is found, with an empty value, so the caller's default does not replace it.
bool ProfileFile::lookup(const QString &section, const QString &key, QString *value) const
{
    const int sectionLine = findSection(section);
    if (sectionLine < 0)
        return false;
    const int keyLine = findKey(sectionLine, key);
    if (keyLine < 0)
        return false;
    *value = parseLine(m_texts.at(keyLine)).value;
    return true;
}

bool ProfileFile::hasKey(const QString &section, const QString &key) const
{
    QString ignored;
    return lookup(section, key, &ignored);
}

QString ProfileFile::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const
{
    QString value;
    return lookup(section, key, &value) ? value : defaultValue;
}

// Text that is no valid integer gives the default, just as a missing key does.
int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    QString text;
    int value = 0;
    if (lookup(section, key, &text) && parseInteger(text, &value))
        return value;
    return defaultValue;
}

// Goes through the integer reader: 2 or -1 counts as true, while a word such as "true" gives the
// default.
bool ProfileFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

quint32 ProfileFile::readColour(const QString &section, const QString &key,
                                quint32 defaultValue) const
{
    QString text;
    quint32 value = 0;
    if (lookup(section, key, &text) && parseColour(text, &value))
        return value;
    return defaultValue;
}

bool ProfileFile::parseInteger(const QString &text, int *value)
{
    const std::optional<int> parsed = parseSettingsInteger(text);
    if (parsed)
        *value = *parsed;
    return parsed.has_value();
}

QString ProfileFile::colourToText(quint32 bgr)
{
    for (const NamedColour &colour : kColours) {
        if (colour.bgr == bgr)
            return QString::fromLatin1(colour.name);
    }
    // Padded to eight digits, so 0x336699 becomes "$00336699", a form parseColour reads back.
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

bool ProfileFile::parseColour(const QString &text, quint32 *bgr)
{
    for (const NamedColour &colour : kColours) {
        if (sameName(text, QLatin1String(colour.name))) {
            *bgr = colour.bgr;
            return true;
        }
    }
    // The integer parser is signed: "$FFFFFFFF" arrives as -1, and the cast to quint32 turns it
    // back into 0xFFFFFFFF.
    int value = 0;
    if (!parseInteger(text, &value))
        return false;
    *bgr = static_cast<quint32>(value);
    return true;
}

QByteArray ProfileFile::encodeLine(const QString &text) const
{
    return textencoding::encode(text, m_encoding);
}

// The first terminated line decides for the whole file, so in a file of mixed endings new lines
// follow that one. With no terminated line the answer is a plain line feed.
QByteArray ProfileFile::lineEnding() const
{
    for (const Line &line : m_lines) {
        if (line.terminated)
            return line.bytes.endsWith('\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    }
    return QByteArrayLiteral("\n");
}

void ProfileFile::setLineText(int index, const QString &text)
{
    Line &line = m_lines[index];
    // Must be read before the bytes are replaced, as the decoded text no longer shows whether
    // there was a carriage return.
    const bool carriageReturn = line.bytes.endsWith('\r');
    line.bytes = encodeLine(text);
    if (carriageReturn)
        line.bytes.append('\r');
    m_texts[index] = text;
}

void ProfileFile::insertLine(int index, const QString &text)
{
    const bool crlf = lineEnding() == "\r\n";
    // The line before the new one may be the file's last, without a line ending of its own.
    if (index > 0 && !m_lines[index - 1].terminated) {
        // Otherwise the two would run together on saving: "a=1" followed by "b=2" would come out
        // as "a=1b=2".
        m_lines[index - 1].terminated = true;
        if (crlf)
            m_lines[index - 1].bytes.append('\r');
    }
    Line line;
    line.bytes = encodeLine(text);
    if (crlf)
        line.bytes.append('\r');
    line.terminated = true;
    m_lines.insert(index, line);
    m_texts.insert(index, text);
}

// Rebuilds the bytes from the decoded texts, which need no change themselves. The carriage returns
// are carried over separately because the texts do not contain them.
void ProfileFile::convertToUtf8()
{
    m_encoding = textencoding::Encoding::Utf8;
    for (int i = 0; i < m_lines.size(); ++i) {
        const bool carriageReturn = m_lines[i].bytes.endsWith('\r');
        m_lines[i].bytes = m_texts.at(i).toUtf8();
        if (carriageReturn)
            m_lines[i].bytes.append('\r');
    }
}

void ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    load(); // the file as it is now: another writer may have changed other keys meanwhile
    // Writing what could be read would throw away the keys that could not.
    if (m_unreadable)
        throw SettingsWriteError(m_path);
    QString single = value;
    // The pair goes first, so that a Windows line break becomes one blank and not two.
    single.replace(QLatin1String("\r\n"), QLatin1String(" "));
    single.replace(QLatin1Char('\r'), QLatin1Char(' '));
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A GBK file cannot hold every character; rather than lose some, the file becomes UTF-8.
    if (m_encoding == textencoding::Encoding::Gbk &&
        !textencoding::canEncodeGbk(section + key + single))
        convertToUtf8();

    const QString keyLine = key + QLatin1Char('=') + single;
    const int sectionLine = findSection(section);
    if (sectionLine < 0) {
        // The size is taken anew for the second call, which puts the key directly below its new
        // header.
        insertLine(m_lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(m_lines.size(), keyLine);
    } else {
        const int existing = findKey(sectionLine, key);
        if (existing >= 0) {
            // Keep the line's own spelling of the key and its blanks around "=".
            const QString &old = m_texts.at(existing);
            // For "Volume = 5" the kept part is "Volume = ", so writing 8 gives "Volume = 8".
            // Everything after it is replaced, including quotes around the old value.
            qsizetype valueStart = old.indexOf(QLatin1Char('=')) + 1;
            while (valueStart < old.size() && (old.at(valueStart) == QLatin1Char(' ') ||
                                               old.at(valueStart) == QLatin1Char('\t')))
                ++valueStart;
            setLineText(existing, old.left(valueStart) + single);
        } else {
            // A new key goes below the section's last line that is not blank, so blank lines
            // before the next header stay where they separate the two. With the header at 0, "a=1"
            // at 1, a blank at 2 and "[B]" at 3, the key is inserted at 2. In a section without
            // lines it follows the header.
            int after = sectionLine;
            for (int i = sectionLine + 1; i < m_texts.size(); ++i) {
                if (parseLine(m_texts.at(i)).kind == LineKind::Section)
                    break;
                if (!m_texts.at(i).trimmed().isEmpty())
                    after = i;
            }
            insertLine(after + 1, keyLine);
        }
    }
    save();
}

void ProfileFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileFile::writeColour(const QString &section, const QString &key, quint32 bgr)
{
    writeString(section, key, colourToText(bgr));
}

void ProfileFile::save() const
{
    // load took the mark off the body, so it has to be put back here.
    QByteArray bytes = m_bom ? kBom : QByteArray();
    for (const Line &line : m_lines) {
        bytes.append(line.bytes);
        // Only the line feed is added, since a carriage return is still part of the line's bytes.
        if (line.terminated)
            bytes.append('\n');
    }
    // The file holds the password's hash: only its owner may read it.
    if (!replaceFile(m_path, bytes, FileAccess::OwnerOnly))
        throw SettingsWriteError(m_path);
}
