#include "Pinyin.h"

#include "platform/Gbk.h"

#include <array>

namespace {

struct Level1Range {
    unsigned first;
    unsigned last;
    char letter;
};

// Level-1 hanzi are sorted by reading, so each letter is one run of codes;
// 参 (B2CE) sits among the C's but is read cān/shēn and keeps S.
constexpr std::array<Level1Range, 25> kLevel1 = {{
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB2CD, 'C'},
    {0xB2CE, 0xB2CE, 'S'}, {0xB2CF, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'},
    {0xB6EA, 0xB7A1, 'E'}, {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'},
    {0xB9FE, 0xBBF6, 'H'}, {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'},
    {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'}, {0xC4C3, 0xC5B5, 'N'},
    {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'}, {0xC6DA, 0xC8BA, 'Q'},
    {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'}, {0xCBFA, 0xCDD9, 'T'},
    {0xCDDA, 0xCEF3, 'W'}, {0xCEF4, 0xD1B8, 'X'}, {0xD1B9, 0xD4D0, 'Y'},
    {0xD4D1, 0xD7FE, 'Z'},
}};

constexpr unsigned char kFirstTrail = 0xA1;
constexpr unsigned char kLastTrail = 0xFE;
constexpr int kTrailCount = kLastTrail - kFirstTrail + 1;

constexpr unsigned char kLevel2FirstLead = 0xD8;
constexpr unsigned char kLevel2LastLead = 0xF7;

constexpr char kLevel2[kLevel2LastLead - kLevel2FirstLead + 1][kTrailCount + 1] = {
#include "PinyinLevel2Table.inc"
};

int level1RangeOf(unsigned code)
{
    for (int i = 0; i < int(kLevel1.size()); ++i) {
        if (code >= kLevel1[i].first && code <= kLevel1[i].last)
            return i;
    }
    return -1;
}

bool isTrail(unsigned char trail)
{
    return trail >= kFirstTrail && trail <= kLastTrail;
}

// GB18030 text reduced to its GBK characters. A character GBK lacks has four
// bytes there, which the pair rule would split into stray digits and letters;
// like a symbol, it has no initial.
QByteArray gbkCharactersOf(const QByteArray &gb18030)
{
    QByteArray gbk;
    gbk.reserve(gb18030.size());
    const qsizetype n = gb18030.size();
    qsizetype i = 0;
    while (i < n) {
        const auto byte = static_cast<unsigned char>(gb18030[i]);
        if (byte < 0x80) {
            gbk.append(char(byte));
            ++i;
            continue;
        }
        const auto second = i + 1 < n ? static_cast<unsigned char>(gb18030[i + 1]) : 0;
        if (second >= '0' && second <= '9') {
            i += 4;
            continue;
        }
        gbk.append(gb18030.mid(i, 2));
        i += 2;
    }
    return gbk;
}

} // namespace

char PinyinInitial(unsigned char lead, unsigned char trail)
{
    if (lead >= 0xB0 && lead <= 0xD7) {
        const unsigned base = unsigned(lead) << 8;
        if (isTrail(trail)) {
            const int range = level1RangeOf(base | trail);
            return range < 0 ? 0 : kLevel1[range].letter;
        }
        // Off-range trail bytes belong to no code; give them the lead's letter
        // only where the lead has a single one.
        const int range = level1RangeOf(base | kFirstTrail);
        if (range >= 0 && range == level1RangeOf(base | kLastTrail))
            return kLevel1[range].letter;
        return 0;
    }
    if (lead >= kLevel2FirstLead && lead <= kLevel2LastLead) {
        if (!isTrail(trail))
            return 0;
        return kLevel2[lead - kLevel2FirstLead][trail - kFirstTrail];
    }
    return 0;
}

QByteArray ChnToPYBytes(const QByteArray &gbk)
{
    const qsizetype n = gbk.size();
    QByteArray result;
    result.reserve(n);
    qsizetype i = 0;
    while (i < n - 1) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (byte < 0xA0) {
            result.append(char(byte));
            ++i;
            continue;
        }
        const char letter = PinyinInitial(byte, static_cast<unsigned char>(gbk[i + 1]));
        if (letter != 0)
            result.append(letter);
        i += 2;
    }
    // A last byte that no pair took, whatever its value.
    if (i == n - 1)
        result.append(gbk[i]);
    return result;
}

QString ChnToPY(const QString &text)
{
    return okv::gbk::decode(ChnToPYBytes(gbkCharactersOf(okv::gbk::encode(text))));
}
