/*
 * Converts bytes to Base64 text and back, passing each group of three bytes or four characters
 * through one 24-bit number. sextet() is the inverse of kAlphabet, and the decoder reports
 * malformed text through invalid(), which throws.
 */
#include "Base64.h"

#include "des.h"

#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void invalid()
{
    throw CipherError(QStringLiteral("Invalid Base64 code."));
}

int sextet(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    // '=' ends up here too, so padding anywhere but at the end is rejected by the decoder.
    return -1;
}

} // namespace

QString Base64EncodeString(const QByteArray &bytes)
{
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = qMin<qsizetype>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (qsizetype j = 0; j < 3; ++j)
            group = (group << 8) | (j < n ? static_cast<std::uint8_t>(bytes.at(i + j)) : 0u);
        // Takes six bits at a time from the top. The single byte "M" (0x4D) gives the group
        // 0x4D0000, indexes 19 and 16, and so "TQ==".
        for (int j = 0; j < 4; ++j) {
            // n bytes fill n + 1 characters; the rest are padding.
            out.append(j <= n ? QLatin1Char(kAlphabet[(group >> (18 - 6 * j)) & 0x3F]) : QLatin1Char('='));
        }
    }
    return out;
}

QByteArray Base64DecodeString(const QString &text)
{
    const qsizetype len = text.size();
    if (len % 4 != 0)
        invalid();
    qsizetype padding = 0;
    while (padding < len && text.at(len - 1 - padding) == QLatin1Char('='))
        ++padding;
    // A group carries at least one byte, so at most two of its four are '='.
    if (padding > 2)
        invalid();

    const qsizetype dataEnd = len - padding;
    QByteArray out;
    out.reserve(len / 4 * 3);
    for (qsizetype i = 0; i < len; i += 4) {
        std::uint32_t group = 0;
        for (qsizetype j = i; j < i + 4; ++j) {
            // Padding counts as zero bits to keep the shifts aligned; the bytes it produces are
            // cut off at the end.
            const int v = j < dataEnd ? sextet(text.at(j)) : 0;
            if (v < 0)
                invalid();
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        out.append(static_cast<char>(group >> 16));
        out.append(static_cast<char>(group >> 8));
        out.append(static_cast<char>(group));
    }
    // For "TQ==" this keeps 3 - 2 = 1 byte.
    out.truncate(len / 4 * 3 - padding);
    return out;
}
