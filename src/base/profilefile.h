#pragma once

#include "base/textencoding.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// A sectioned key=value file with the semantics of the Windows profile-string functions:
// "[Section]" headers and "key=value" lines, section and key names matched without regard to
// letter case, names and values stripped of surrounding blanks, a value in matching quotes
// read without them. Lines starting with ";" are comments. Where a section or a key appears
// twice, the first one counts, for reading and for writing.
//
// The constructor reads the file once; every write re-reads it, changes one line and replaces
// the file atomically (temporary file in the same directory, flushed, renamed), so a failed
// write leaves the old file whole. The file written is readable by its owner only (mode 0600),
// as it holds the password's hash; an older file readable by others is made so at its next
// write. All lines but the written one keep their bytes, including comments, unknown keys, a
// byte order mark, line endings and undecodable bytes. A file in GBK stays in GBK; a new file
// is UTF-8. A missing file reads as a file without keys, and so
// does one that cannot be read, which a write then refuses to replace.
//
// A refused write throws SettingsWriteError, which names the file.
class ProfileFile
{
public:
    explicit ProfileFile(const QString &path);

    QString path() const { return m_path; }
    textencoding::Encoding encoding() const { return m_encoding; }

    bool hasKey(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    quint32 readColour(const QString &section, const QString &key, quint32 defaultValue) const;

    // A line break inside `value` is written as a blank, so a value cannot spill into a line
    // of its own.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeColour(const QString &section, const QString &key, quint32 bgr);

    // Integer text as the profile readers accept it: optional blanks and sign, then decimal
    // digits, or hexadecimal digits after "$" or "0x"; the value must fit 32 bits (hexadecimal
    // up to $FFFFFFFF, which wraps to a negative number). False for anything else.
    static bool parseInteger(const QString &text, int *value);
    // A colour's name ("clRed") when it has one, otherwise "$" and eight hexadecimal digits.
    static QString colourToText(quint32 bgr);
    // Accepts a colour name (any letter case) or integer text as parseInteger does.
    static bool parseColour(const QString &text, quint32 *bgr);

private:
    struct Line {
        QByteArray bytes;        // without the line feed, with a carriage return if it had one
        bool terminated = false; // a line feed followed it
    };

    void load();
    void save() const;
    bool lookup(const QString &section, const QString &key, QString *value) const;
    void setLineText(int index, const QString &text);
    void insertLine(int index, const QString &text);
    void convertToUtf8();
    int findSection(const QString &section) const;
    // Index of the key's line in the section that starts at header line `sectionLine`, or -1.
    int findKey(int sectionLine, const QString &key) const;
    QByteArray encodeLine(const QString &text) const;
    QByteArray lineEnding() const;

    QString m_path;
    QVector<Line> m_lines;
    QVector<QString> m_texts; // each line decoded, without its line ending
    textencoding::Encoding m_encoding = textencoding::Encoding::Utf8;
    bool m_bom = false;
    bool m_unreadable = false; // the path exists but could not be read
};
