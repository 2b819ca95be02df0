#pragma once

#include "base/textencoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The broadcast address file "广播地址.txt": one station per line, any text on a line. Read
// as UTF-8 when its bytes are valid UTF-8, otherwise as GBK. A line ends at CR LF, LF or a
// lone CR; the lines are what a user sees and edits. A save keeps what it can of the file as
// it was: its encoding and byte order mark, the bytes and the line ending of every line that
// was not changed (undecodable bytes included), and whether the last line had an ending. A
// new or changed line ends as the file's first line does (CR LF in a new file). A GBK file that is
// given text GBK cannot hold becomes UTF-8 rather than lose that text. The file is replaced
// atomically: a failed save leaves the old file whole. UI thread only.
class RadioAddressFile
{
public:
    static inline const QString kFileName = QStringLiteral("广播地址.txt");

    explicit RadioAddressFile(QString path);

    QString path() const { return m_path; }
    // Reads the file again. A missing file gives no lines; so does one that cannot be read,
    // which save() then refuses to replace. False when the file exists but could not be read.
    bool load();
    QStringList lines() const;
    textencoding::Encoding encoding() const { return m_encoding; }

    // Replaces the file by `lines`. False, with a message naming the file in `error`, when
    // the file could not be written (or could not be read, and would have been overwritten
    // blind); the old file is then as it was.
    bool save(const QStringList &lines, QString *error);

private:
    struct Line {
        QString text;
        QByteArray bytes;  // as on disk, without the line ending
        QByteArray ending; // its own line ending; empty for a last line without one
    };

    QString m_path;
    QList<Line> m_lines;
    textencoding::Encoding m_encoding = textencoding::Encoding::Utf8;
    bool m_bom = false;
    QByteArray m_lineEnding = "\r\n";
    bool m_finalLineEnding = true;
    bool m_unreadable = false;
};

// The address in a line of the list: the text from the first "mms" on, or the whole line
// when it holds none, with the blanks around it removed.
QString stationAddressOf(const QString &line);
