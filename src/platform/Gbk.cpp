/*
 * Converts text between QString and GB18030 bytes through iconv, with UTF-8 as the step between,
 * and measures a text by its encoded bytes.
 */
#include "Gbk.h"

#include <cerrno>
#include <iconv.h>

namespace okv::gbk {

namespace {

QByteArray convert(const QByteArray &in, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QByteArray();
    // Neither direction more than doubles the byte count, so four times the input leaves room to
    // spare.
    QByteArray out(in.size() * 4 + 8, Qt::Uninitialized);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            // iconv leaves src at the offending byte, so the loop resumes just after it; a
            // sequence cut off at the end (EINVAL) is dropped likewise.
            if (errno == EILSEQ || errno == EINVAL) {
                // Skip one undecodable byte rather than lose the rest.
                ++src;
                --srcLeft;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    out.truncate(out.size() - static_cast<int>(dstLeft));
    return out;
}

} // namespace

QByteArray encode(const QString &text)
{
    return convert(text.toUtf8(), "GB18030", "UTF-8");
}

QString decode(const QByteArray &bytes)
{
    return QString::fromUtf8(convert(bytes, "UTF-8", "GB18030"));
}

int byteLength(const QString &text)
{
    // ASCII counts one byte and a common Chinese character two, so "A中" gives 3.
    return encode(text).size();
}

} // namespace okv::gbk
