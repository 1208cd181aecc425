/*
 * Enciphers and deciphers byte strings with DES and, on top of that, turns a password into
 * storable text and back. A password is encoded as GBK, padded with zeros to whole 8-byte blocks,
 * enciphered and written as Base64; reading takes the same steps backwards. Each call derives
 * sixteen subkeys from the key once, then runs every block through the same rounds on its own.
 * Both directions share that code and differ only in the order of the subkeys.
 */
#include "des.h"

#include "platform/Gbk.h"
#include "Base64.h"

#include <array>
#include <cstdint>

namespace {

// Tables are 1-based bit positions, bit 1 being the most significant.
constexpr std::array<std::uint8_t, 64> kInitialPermutation = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr std::array<std::uint8_t, 64> kFinalPermutation = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25,
};

constexpr std::array<std::uint8_t, 48> kExpansion = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,
    8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};

constexpr std::array<std::uint8_t, 32> kRoundPermutation = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

constexpr std::array<std::uint8_t, 56> kPermutedChoice1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr std::array<std::uint8_t, 48> kPermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The shifts add up to 28, so after the last round both key halves are back where they started.
constexpr std::array<std::uint8_t, 16> kRotations = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

constexpr char kDefaultConfigKey[] = "oskavelwarehousecf";

// Values are held right-aligned: a 56-bit value occupies the low 56 bits.
template <std::size_t N>
std::uint64_t permute(std::uint64_t in, int inWidth, const std::array<std::uint8_t, N> &table)
{
    // Each table entry appends one bit at the low end, so the first entry becomes the top bit of
    // the result. With inWidth 64, entry 58 reads the bit 6 places above the lowest.
    std::uint64_t out = 0;
    for (std::uint8_t pos : table)
        out = (out << 1) | ((in >> (inWidth - pos)) & 1u);
    return out;
}

using SubKeys = std::array<std::uint64_t, 16>;

// The first choice keeps 56 of the 64 key bits: positions 8, 16 and so on to 64 are not in its
// table, so the lowest bit of each key byte has no effect. The rotations accumulate from round to
// round, so the subkeys must be made in order.
SubKeys subKeys(std::uint64_t key)
{
    constexpr std::uint32_t mask28 = 0x0FFFFFFF;
    const std::uint64_t cd = permute(key, 64, kPermutedChoice1);
    std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & mask28;
    std::uint32_t d = static_cast<std::uint32_t>(cd) & mask28;
    SubKeys keys{};
    for (int i = 0; i < 16; ++i) {
        const int r = kRotations[i];
        // A rotation within 28 bits, held in a 32-bit word; the mask drops what moves past bit 27.
        // With r = 1, 0x8000001 becomes 0x10000003 and, masked, 0x0000003.
        c = ((c << r) | (c >> (28 - r))) & mask28;
        d = ((d << r) | (d >> (28 - r))) & mask28;
        // Widened before the shift, or the upper half would lose its bits in 32-bit arithmetic.
        keys[i] = permute((static_cast<std::uint64_t>(c) << 28) | d, 56, kPermutedChoice2);
    }
    return keys;
}

// Widens the half block to 48 bits, mixes in the subkey, and shrinks it to 32 again through eight
// boxes of six bits in and four out.
std::uint32_t feistel(std::uint32_t right, std::uint64_t subKey)
{
    const std::uint64_t x = permute(right, 32, kExpansion) ^ subKey;
    std::uint32_t s = 0;
    for (int box = 0; box < 8; ++box) {
        // Box 0 takes the top six bits (shift 42), box 7 the lowest six (shift 0).
        const unsigned six = static_cast<unsigned>(x >> (42 - 6 * box)) & 0x3F;
        // The outer two bits choose the row, the middle four the column. In box 0, six = 27
        // (011011) gives row 1, column 13, and so the value 5.
        const unsigned row = ((six >> 4) & 2) | (six & 1);
        const unsigned col = (six >> 1) & 0xF;
        s = (s << 4) | kSBoxes[box][row][col];
    }
    return static_cast<std::uint32_t>(permute(s, 32, kRoundPermutation));
}

// Deciphering runs the same rounds with the subkeys from last to first; each round then undoes its
// counterpart, so feistel needs no inverse.
std::uint64_t cryptBlock(std::uint64_t block, const SubKeys &keys, bool decipher)
{
    const std::uint64_t ip = permute(block, 64, kInitialPermutation);
    std::uint32_t left = static_cast<std::uint32_t>(ip >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(ip);
    for (int i = 0; i < 16; ++i) {
        // Computed before left is overwritten, since it needs both old halves.
        const std::uint32_t next = left ^ feistel(right, keys[decipher ? 15 - i : i]);
        left = right;
        right = next;
    }
    // The halves are swapped once more before the final permutation.
    const std::uint64_t preOutput = (static_cast<std::uint64_t>(right) << 32) | left;
    return permute(preOutput, 64, kFinalPermutation);
}

// The first byte becomes the most significant, as the bit tables expect. The cast keeps bytes from
// 0x80 up from being sign-extended over those already read.
std::uint64_t loadBlock(const char *p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

// The inverse of loadBlock: fills the bytes from the last to the first.
void storeBlock(std::uint64_t v, char *p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
}

// Only the first 8 bytes of the key count; a shorter key is filled up with zero bytes.
SubKeys keySchedule(const QByteArray &key)
{
    QByteArray k = key.left(8);
    if (k.size() < 8)
        k.append(8 - k.size(), '\0');
    return subKeys(loadBlock(k.constData()));
}

// The caller guarantees that `in` holds at least blocks * 8 bytes. The output may start
// uninitialized because every block of it is written.
QByteArray cryptBlocks(const QByteArray &in, qsizetype blocks, const QByteArray &key, bool decipher)
{
    const SubKeys keys = keySchedule(key);
    QByteArray out(blocks * 8, Qt::Uninitialized);
    for (qsizetype b = 0; b < blocks; ++b)
        storeBlock(cryptBlock(loadBlock(in.constData() + b * 8), keys, decipher), out.data() + b * 8);
    return out;
}

} // namespace

QByteArray DesEncryptString(const QByteArray &text, const QByteArray &key)
{
    if (!text.isEmpty() && text.back() == '\0')
        throw CipherError(QStringLiteral("Error: the last char is NULL char."));
    QByteArray padded = text;
    // Ten bytes get six zeros and make two blocks; a length already divisible by 8, zero included,
    // gets none.
    if (padded.size() % 8 != 0)
        padded.append(8 - padded.size() % 8, '\0');
    return cryptBlocks(padded, padded.size() / 8, key, false);
}

QByteArray DesDecryptString(const QByteArray &bytes, const QByteArray &key)
{
    // The division drops a partial block: 20 bytes give two blocks, 16 bytes of output.
    QByteArray out = cryptBlocks(bytes, bytes.size() / 8, key, true);
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1) == '\0')
        --end;
    out.truncate(end);
    return out;
}

// Read anew at each call; a stored password can be read back only under the key that enciphered
// it.
QByteArray configKeyString()
{
    const QString fromEnv = qEnvironmentVariable("OSKAVEL_CONFIG_KEY");
    if (!fromEnv.isEmpty())
        return fromEnv.toUtf8();
    return QByteArray(kDefaultConfigKey);
}

// A CipherError from DesEncryptString passes through to the caller.
QString encipherConfigPassword(const QString &password)
{
    return Base64EncodeString(DesEncryptString(okv::gbk::encode(password), configKeyString()));
}

QString decipherConfigPassword(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    return okv::gbk::decode(DesDecryptString(Base64DecodeString(stored), configKeyString()));
}
