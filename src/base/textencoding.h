#pragma once

#include <QByteArray>
#include <QString>

// The two encodings of the text files the program reads (settings, addresses, texts read
// aloud): UTF-8 when the bytes are valid UTF-8, otherwise GBK (code page 936).
//
// Every function here is reentrant and may be called from any thread (the reading worker
// uses them): each call opens its own converter.
namespace textencoding
{

enum class Encoding { Utf8, Gbk };

struct DecodedText {
    QString text;
    Encoding encoding = Encoding::Utf8;
    bool hadBom = false; // a UTF-8 byte order mark stood before the text; it is not in `text`
};

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). The empty array is valid.
bool isValidUtf8(const QByteArray &bytes);

// Decodes a whole file's bytes. A leading UTF-8 byte order mark is dropped and noted; the
// rest is UTF-8 when valid, otherwise GBK, where every byte that is not part of a GBK
// character becomes U+FFFD. Never fails.
DecodedText decode(const QByteArray &bytes);

// GBK bytes to text; invalid or truncated sequences become U+FFFD.
QString decodeGbk(const QByteArray &bytes);

// Text to GBK bytes; a character GBK cannot represent becomes "?".
QByteArray encodeGbk(const QString &text);

// True when every character of `text` has a GBK form.
bool canEncodeGbk(const QString &text);

// Text to bytes of `encoding`; `bom` puts a UTF-8 byte order mark first (UTF-8 only).
QByteArray encode(const QString &text, Encoding encoding, bool bom = false);

// Number of bytes of the GBK form of `text` (an unrepresentable character counts 1, as its
// "?"). This is the measure of the 500-byte reading window and the 150/145-byte limits.
int gbkByteLength(const QString &text);

// The longest prefix of `text` whose GBK form is at most `maxBytes` bytes. Never splits a
// character (a two-byte GBK character or a surrogate pair). `maxBytes` <= 0 gives "".
QString gbkPrefix(const QString &text, int maxBytes);

} // namespace textencoding
