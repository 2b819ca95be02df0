/*
 * Tells UTF-8 from GBK by checking the bytes strictly, and converts between GBK and QString with
 * UTF-8 as the middle form. Conversions run through one small owner of an iconv descriptor, which
 * stops at the first sequence it cannot convert and leaves the input pointer there. Each caller
 * then decides what a stop means: put in a replacement and go on, answer no, or count one byte.
 */
#include "base/textencoding.h"

#include <cerrno>
#include <iconv.h>

namespace textencoding
{
namespace
{

const char kGbkName[] = "CP936";
const QByteArray kBom("\xEF\xBB\xBF", 3);

// One iconv conversion descriptor, closed on scope exit.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as null. The destructor relies on this
    // test, and callers make it before they call convert.
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [*in, *in + *inLeft) as possible into `out`; returns iconv's errno
    // (0 when everything was converted).
    int convert(char **in, size_t *inLeft, QByteArray &out)
    {
        char buffer[4096];
        // iconv advances `in` and lowers `inLeft` as it goes. E2BIG only means that the 4096-byte
        // buffer is full, so the loop continues with an empty one. The output is appended before
        // the error is looked at, so what was converted ahead of a bad sequence is kept.
        while (*inLeft > 0) {
            char *dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, in, inLeft, &dst, &dstLeft);
            const int error = rc == static_cast<size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<int>(dst - buffer));
            if (error != 0 && error != E2BIG)
                return error;
        }
        return 0;
    }

private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts with `lead`, 1 for anything else.
int utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t minimum;
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            // The bounds test comes first, so a sequence cut off at the end of the input is
            // refused without reading past it.
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The smallest value for each length catches overlong forms: E0 80 80 decodes to 0, below
        // 0x800, and is refused.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString decodeGbk(const QByteArray &bytes)
{
    Converter cd("UTF-8", kGbkName);
    // Latin-1 maps each byte to a character, so text still comes back when iconv has no such
    // converter.
    if (!cd.valid())
        return QString::fromLatin1(bytes);
    QByteArray utf8;
    utf8.reserve(bytes.size() * 3 / 2);
    // iconv wants a pointer to non-const bytes, so it works on a copy; data() detaches it from the
    // caller's array.
    QByteArray input = bytes;
    char *in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    const QByteArray replacement = QStringLiteral("\uFFFD").toUtf8();
    while (inLeft > 0) {
        const int error = cd.convert(&in, &inLeft, utf8);
        if (error == 0)
            break;
        utf8.append(replacement);
        if (error == EINVAL) // a lead byte cut off by the end of the input
            break;
        // Only one byte is skipped, since the next may start a good character. For 0x81 0x20 the
        // first byte becomes U+FFFD and the blank survives.
        ++in;
        --inLeft;
    }
    return QString::fromUtf8(utf8);
}

QByteArray encodeGbk(const QString &text)
{
    QByteArray input = text.toUtf8();
    Converter cd(kGbkName, "UTF-8");
    if (!cd.valid())
        return input;
    QByteArray out;
    out.reserve(input.size());
    char *in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    while (inLeft > 0) {
        const int error = cd.convert(&in, &inLeft, out);
        if (error == 0)
            break;
        out.append('?');
        // The input here is UTF-8, so the whole sequence is skipped to give one "?" per character:
        // a lead byte of 0xF0 skips 4 bytes. The minimum with `inLeft` keeps the unsigned count
        // from wrapping.
        const size_t skip =
            qMin<size_t>(utf8SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        in += skip;
        inLeft -= skip;
    }
    return out;
}

bool canEncodeGbk(const QString &text)
{
    QByteArray input = text.toUtf8();
    Converter cd(kGbkName, "UTF-8");
    if (!cd.valid())
        return false;
    QByteArray out;
    char *in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    // The first failure settles the answer and the converted bytes are thrown away. Empty text
    // passes, as there is nothing to convert.
    return cd.convert(&in, &inLeft, out) == 0;
}

DecodedText decode(const QByteArray &bytes)
{
    DecodedText result;
    QByteArray body = bytes;
    // The mark is taken off before the check, so it never reaches the text. It does not decide the
    // encoding: if the rest is not valid UTF-8, it is decoded as GBK with `hadBom` still true.
    if (body.startsWith(kBom)) {
        result.hadBom = true;
        body.remove(0, kBom.size());
    }
    if (isValidUtf8(body)) {
        result.encoding = Encoding::Utf8;
        result.text = QString::fromUtf8(body);
    } else {
        result.encoding = Encoding::Gbk;
        result.text = decodeGbk(body);
    }
    return result;
}

QByteArray encode(const QString &text, Encoding encoding, bool bom)
{
    if (encoding == Encoding::Gbk)
        return encodeGbk(text);
    return bom ? kBom + text.toUtf8() : text.toUtf8();
}

int gbkByteLength(const QString &text)
{
    // Measures by really encoding, so the length matches what encodeGbk would produce, "?"
    // included.
    return static_cast<int>(encodeGbk(text).size());
}

QString gbkPrefix(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    Converter cd(kGbkName, "UTF-8");
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured and taken as one unit of width 2; a lone surrogate has
        // width 1.
        const qsizetype width =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        int bytes = 1;
        // ASCII takes one byte in GBK, so it needs no conversion.
        if (text.at(i).unicode() >= 0x80 && cd.valid()) {
            QByteArray one = text.mid(i, width).toUtf8();
            char *in = one.data();
            size_t inLeft = static_cast<size_t>(one.size());
            QByteArray out;
            bytes = cd.convert(&in, &inLeft, out) == 0 ? static_cast<int>(out.size()) : 1;
        }
        // Tested before the character is taken. With "a中b" and a limit of 2, "a" uses 1 and "中"
        // would make 3, so the result is "a"; a limit of 3 gives "a中".
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += width;
    }
    return text.left(i);
}

} // namespace textencoding
