/*
 * Reads a text file of station lines into memory and writes an edited list back with as few
 * changed bytes as possible. load splits the bytes into lines and keeps each line's text, raw
 * bytes and ending, along with the file's encoding, byte order mark and usual line ending. save
 * matches the new texts against those lines, reuses the bytes of the ones it finds and encodes the
 * rest. Call load before save, or an existing file is replaced without regard to its contents.
 */
#include "editing/radioaddressfile.h"

#include "base/replacefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace
{

const QByteArray kBom("\xEF\xBB\xBF", 3);

QString decodeLine(const QByteArray &bytes, textencoding::Encoding encoding)
{
    return encoding == textencoding::Encoding::Gbk ? textencoding::decodeGbk(bytes)
                                                   : QString::fromUtf8(bytes);
}

} // namespace

RadioAddressFile::RadioAddressFile(QString path) : m_path(std::move(path)) {}

bool RadioAddressFile::load()
{
    // Every field goes back to the values of a new file, which is what a missing file leaves in
    // place.
    m_lines.clear();
    m_encoding = textencoding::Encoding::Utf8;
    m_bom = false;
    m_lineEnding = "\r\n";
    m_finalLineEnding = true;
    m_unreadable = false;

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but does not open is a failure; a missing one is simply an empty
        // list.
        m_unreadable = QFileInfo::exists(m_path);
        return !m_unreadable;
    }
    QByteArray body = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_unreadable = true;
        return false;
    }
    // Taken off before decoding, so that the mark does not become part of the first line's text;
    // save puts it back.
    if (body.startsWith(kBom)) {
        m_bom = true;
        body.remove(0, kBom.size());
    }
    // Decided once for the whole body: a single invalid sequence makes every line GBK. Plain ASCII
    // counts as UTF-8.
    m_encoding = textencoding::isValidUtf8(body) ? textencoding::Encoding::Utf8
                                                 : textencoding::Encoding::Gbk;
    bool endingSeen = false;
    qsizetype start = 0;
    m_finalLineEnding = false;
    while (start < body.size()) {
        qsizetype end = start;
        while (end < body.size() && body.at(end) != '\r' && body.at(end) != '\n')
            ++end;
        const QByteArray bytes = body.mid(start, end - start);
        // Text after the last break: "a\r\nb" gives "a" with CR LF and "b" with an empty ending,
        // and m_finalLineEnding stays false.
        if (end == body.size()) {
            m_lines.append({decodeLine(bytes, m_encoding), bytes, QByteArray()});
            break;
        }
        // CR LF is one break of two bytes; a CR or LF alone is one byte. So "a\n\nb" gives three
        // lines, the middle one empty.
        const qsizetype breakLength =
            body.at(end) == '\r' && end + 1 < body.size() && body.at(end + 1) == '\n' ? 2 : 1;
        m_lines.append({decodeLine(bytes, m_encoding), bytes, body.mid(end, breakLength)});
        if (!endingSeen) {
            m_lineEnding = body.mid(end, breakLength);
            endingSeen = true;
        }
        start = end + breakLength;
        // A break at the very end closes the last line and does not start an empty one.
        m_finalLineEnding = start == body.size();
    }
    // In an empty file, the first line saved shall get an ending.
    if (m_lines.isEmpty())
        m_finalLineEnding = true;
    return true;
}

QStringList RadioAddressFile::lines() const
{
    QStringList out;
    out.reserve(m_lines.size());
    for (const Line &line : m_lines)
        out << line.text;
    return out;
}

bool RadioAddressFile::save(const QStringList &lines, QString *error)
{
    if (m_unreadable) {
        if (error)
            *error = QCoreApplication::translate("editing", "无法读取 %1，没有覆盖它").arg(m_path);
        return false;
    }
    // The bytes of the lines as they were read, by their text, for the lines kept as they
    // were; a line read twice is used twice.
    QHash<QString, QList<Line>> kept;
    for (const Line &line : m_lines)
        kept[line.text].append(line);
    textencoding::Encoding encoding = m_encoding;
    if (encoding == textencoding::Encoding::Gbk) {
        // A trial run on a copy, using up kept lines as the loop below will. Only a text with no
        // kept bytes left must be encodable in GBK, so an old line with undecodable bytes does not
        // force UTF-8.
        QHash<QString, QList<Line>> probe = kept;
        for (const QString &text : lines) {
            auto it = probe.find(text);
            if (it != probe.end() && !it->isEmpty()) {
                it->removeFirst();
            } else if (!textencoding::canEncodeGbk(text)) {
                encoding = textencoding::Encoding::Utf8;
                kept.clear(); // GBK bytes have no place in a UTF-8 file
                break;
            }
        }
    }

    QList<Line> written;
    written.reserve(lines.size());
    QByteArray body = m_bom ? kBom : QByteArray();
    for (int i = 0; i < lines.size(); ++i) {
        const QString &text = lines.at(i);
        Line line{text, QByteArray(), QByteArray()};
        auto it = kept.find(text);
        if (it != kept.end() && !it->isEmpty())
            line = it->takeFirst();
        else
            line.bytes = textencoding::encode(text, encoding);
        // The file's last line keeps its habit, whichever text is now last. Adding "c" to "a\nb"
        // gives "a\nb\nc": "b" had no ending and gets the file's usual one, "c" gets none.
        const bool last = i + 1 == lines.size();
        if (last && !m_finalLineEnding)
            line.ending.clear();
        else if (line.ending.isEmpty())
            line.ending = m_lineEnding;
        body += line.bytes + line.ending;
        written.append(line);
    }
    if (!replaceFile(m_path, body)) {
        if (error)
            *error = QCoreApplication::translate("editing", "无法写入 %1").arg(m_path);
        return false;
    }
    // Updated only after the file was replaced, so after a failure the object still matches the
    // old file and save can be tried again.
    m_lines = written;
    m_encoding = encoding;
    return true;
}

QString stationAddressOf(const QString &line)
{
    // The search is case-sensitive; text before the match, such as a station name, is dropped.
    const qsizetype p = line.indexOf(QLatin1String("mms"));
    return (p < 0 ? line : line.mid(p)).trimmed();
}
