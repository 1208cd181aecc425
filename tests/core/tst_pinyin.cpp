// Pinyin initials of GBK text and the numeric-text check.

#include <QRandomGenerator>
#include <QtTest>

#include "core/Numeric.h"
#include "core/Pinyin.h"

namespace {

// Byte fixtures are written in hex so that no escape runs into a following letter.
QByteArray bytes(const char *hex)
{
    // fromHex skips characters that are not hex digits, so the blanks in the fixtures only group
    // the bytes: "B0A1 B0" is the three bytes B0, A1, B0.
    return QByteArray::fromHex(hex);
}

} // namespace

// The tests climb from one pair of bytes (PinyinInitial) to a run of GBK bytes (ChnToPYBytes) to a
// QString (ChnToPY), so the lowest failing level points at the cause. Is_Numeric is independent of
// these.
class TestPinyin : public QObject {
    Q_OBJECT
private slots:
    void initialOfCode_data();
    void initialOfCode();
    void everyHanziHasAnInitial();
    void level2RowsMatchStoredKeys();

    void chnToPYBytes_data();
    void chnToPYBytes();
    void resultNeverLongerThanInput();
    void chnToPY_data();
    void chnToPY();
    void commonWords_data();
    void commonWords();

    void isNumeric_data();
    void isNumeric();
};

void TestPinyin::initialOfCode_data()
{
    // The bytes are held as int so that rows can use plain hex literals; the test narrows them to
    // unsigned char.
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("trail");
    // A '\0' here means that the pair has no letter at all.
    QTest::addColumn<char>("initial");

    QTest::newRow("B0A1 first hanzi") << 0xB0 << 0xA1 << 'A';
    // The letters change inside a lead byte: B0A1 to B0C4 give A and B0C5 starts B. Rows sit on
    // both sides of such a border to catch a range that is off by one.
    QTest::newRow("B0C4 last A") << 0xB0 << 0xC4 << 'A';
    QTest::newRow("B0C5 first B") << 0xB0 << 0xC5 << 'B';
    QTest::newRow("B2C0 last B") << 0xB2 << 0xC0 << 'B';
    QTest::newRow("B2C1 first C") << 0xB2 << 0xC1 << 'C';
    QTest::newRow("B2CD before 参") << 0xB2 << 0xCD << 'C';
    // 参 lies among the C characters but is keyed as S; its two neighbours show that the exception
    // covers this one code.
    QTest::newRow("B2CE 参") << 0xB2 << 0xCE << 'S';
    QTest::newRow("B2CF after 参") << 0xB2 << 0xCF << 'C';
    QTest::newRow("C5B6 first O") << 0xC5 << 0xB6 << 'O';
    QTest::newRow("C5BD last O") << 0xC5 << 0xBD << 'O';
    QTest::newRow("D7F9 last hanzi") << 0xD7 << 0xF9 << 'Z';
    QTest::newRow("D8A1 first level 2") << 0xD8 << 0xA1 << 'C';
    QTest::newRow("F7FE last level 2") << 0xF7 << 0xFE << 'Z';

    // Trail bytes off A1..FE: only a lead with a single letter still gives it.
    QTest::newRow("B1 40, lead all B") << 0xB1 << 0x40 << 'B';
    QTest::newRow("D7 FF, lead all Z") << 0xD7 << 0xFF << 'Z';
    // B0 holds both A and B, so without a usable trail byte no letter can be chosen, unlike B1
    // above, where every trail byte means B.
    QTest::newRow("B0 40, lead split A/B") << 0xB0 << 0x40 << '\0';
    QTest::newRow("B0 FF, lead split A/B") << 0xB0 << 0xFF << '\0';
    QTest::newRow("B2 A0, lead split B/C/S") << 0xB2 << 0xA0 << '\0';
    QTest::newRow("D8 40, level 2") << 0xD8 << 0x40 << '\0';
    QTest::newRow("F7 FF, level 2") << 0xF7 << 0xFF << '\0';

    // From here on the lead byte lies outside B0..F7, so even a valid trail byte gives no letter.
    QTest::newRow("A0A1") << 0xA0 << 0xA1 << '\0';
    QTest::newRow("A3AC full-width comma") << 0xA3 << 0xAC << '\0';
    QTest::newRow("A3C1 full-width A") << 0xA3 << 0xC1 << '\0';
    QTest::newRow("AFFE last symbol lead") << 0xAF << 0xFE << '\0';
    QTest::newRow("F8A1 past level 2") << 0xF8 << 0xA1 << '\0';
    QTest::newRow("FEFE") << 0xFE << 0xFE << '\0';
}

void TestPinyin::initialOfCode()
{
    QFETCH(int, lead);
    QFETCH(int, trail);
    QFETCH(char, initial);
    QCOMPARE(PinyinInitial(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)),
             initial);
}

// Sweeps all 72 lead bytes by 94 trail bytes, so a gap in the ranges shows even where no row of
// initialOfCode looks. The five codes after D7F9, the last level 1 hanzi, are swept too and must
// still give Z.
void TestPinyin::everyHanziHasAnInitial()
{
    // Level 1 is sorted by reading, so its letters never go backwards (参 aside);
    // I, U and V start no reading.
    char previous = 'A';
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char c = PinyinInitial(static_cast<unsigned char>(lead),
                                         static_cast<unsigned char>(trail));
            // The code in hex, such as B0A1, names the failing pair in the message.
            const QByteArray where = QByteArray::number(lead * 256 + trail, 16).toUpper();
            const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'U' && c != 'V';
            if (lead < 0xD8) {
                QVERIFY2(letter, where.constData());
                // The S of 参 must not reach previous: the C of the next code, B2CF, would then
                // count as a step backwards.
                if (lead == 0xB2 && trail == 0xCE)
                    continue;
                QVERIFY2(c >= previous, where.constData());
                previous = c;
            } else {
                // Level 2 is not sorted by reading, so only the kind of character is checked here,
                // and a blank is accepted beside a letter.
                QVERIFY2(letter || c == ' ', where.constData());
            }
        }
    }
    // Without this, ranges that stopped short at an earlier letter would still pass the order
    // check.
    QCOMPARE(previous, 'Z');
}

// Each prefix is compared from trail byte A1 on, so its 20 letters cover A1 to B4. A changed
// letter would make new keys differ from the stored ones, and a search by key would miss them.
void TestPinyin::level2RowsMatchStoredKeys()
{
    // Keys already stored were made with these letters.
    const struct {
        int lead;
        QByteArray prefix;
    } rows[] = {{0xD8, "CJWGNSPGCGNESYPBTYYZ"}, {0xF7, "AQTGYLBXMMYGSZLDYDQM"}};
    for (const auto &row : rows) {
        QByteArray letters;
        for (int i = 0; i < row.prefix.size(); ++i)
            letters += PinyinInitial(static_cast<unsigned char>(row.lead),
                                     static_cast<unsigned char>(0xA1 + i));
        QCOMPARE(letters, row.prefix);
    }
}

// These rows pin the walk over the bytes: one below A0 is copied, one from A0 up takes the next
// byte as its partner and gives a letter or nothing, and one left without a partner at the end is
// copied as it is.
void TestPinyin::chnToPYBytes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one ascii byte") << bytes("61") << bytes("61");
    QTest::newRow("one lead byte alone") << bytes("B0") << bytes("B0");
    QTest::newRow("ascii kept with case") << QByteArray("Ab-9 z.") << QByteArray("Ab-9 z.");
    QTest::newRow("hanzi then lone lead") << bytes("B0A1 B0") << bytes("41 B0");
    QTest::newRow("ascii then lone lead") << bytes("78 D8") << bytes("78 D8");
    // 仓库 and 的 between ASCII.
    QTest::newRow("mixed") << bytes("41 B2D6 31 BFE2 20 B5C4") << QByteArray("AC1K D");
    QTest::newRow("full-width comma dropped") << bytes("B2D6 A3AC BFE2") << QByteArray("CK");
    // 0xA0 starts a pair and takes the next byte with it.
    QTest::newRow("A0 swallows next") << bytes("A0 41 7A") << QByteArray("z");
    // The trail byte 41 is consumed although no letter comes out, so it does not reappear as an A;
    // only the 7A after the pair is left.
    QTest::newRow("split lead, off-range trail") << bytes("B0 41 7A") << QByteArray("z");
    QTest::newRow("whole lead, off-range trail") << bytes("B1 41 7A") << QByteArray("Bz");
    QTest::newRow("level 2, off-range trail") << bytes("D8 41 7A") << QByteArray("z");
    // 丂 (8140): both bytes are below A0 and come through as they are.
    QTest::newRow("extension pair, ascii trail") << bytes("8140 B0A1") << bytes("81 40 41");
    // 仭 (81A1) before 啊: the trail A1 pairs with B0, and A1 of 啊 is left last.
    QTest::newRow("extension pair, high trail") << bytes("81A1 B0A1") << bytes("81 A1");
    // 81 is copied alone, so B0 pairs with A1 and gives A (41), and 7A follows unchanged.
    QTest::newRow("extension pair, high trail, shifted") << bytes("81B0 A1 7A") << bytes("81 41 7A");
}

void TestPinyin::chnToPYBytes()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(ChnToPYBytes(input), expected);
}

// A pair of bytes gives at most one byte and a single byte gives itself, so the result can't
// outgrow the input. Random bytes try this on broken sequences that no row lists.
void TestPinyin::resultNeverLongerThanInput()
{
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    QRandomGenerator random(20240517);
    for (int round = 0; round < 2000; ++round) {
        // bounded(12) gives lengths from 0 to 11, so empty input and odd lengths both occur.
        QByteArray input(random.bounded(12), Qt::Uninitialized);
        for (char &b : input)
            b = char(random.bounded(256));
        const QByteArray result = ChnToPYBytes(input);
        QVERIFY2(result.size() <= input.size(), input.toHex(' ').constData());
        // Bytes below A0 are never lost, whatever surrounds them.
        if (!input.isEmpty() && static_cast<unsigned char>(input[0]) < 0xA0)
            QCOMPARE(result.left(1), input.left(1));
    }
}

void TestPinyin::chnToPY_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii") << QStringLiteral("Quillon A-01 (x2)") << QStringLiteral("Quillon A-01 (x2)");
    QTest::newRow("啊 B0A1") << QStringLiteral("啊") << QStringLiteral("A");
    QTest::newRow("澳 B0C4") << QStringLiteral("澳") << QStringLiteral("A");
    QTest::newRow("芭 B0C5") << QStringLiteral("芭") << QStringLiteral("B");
    QTest::newRow("参 B2CE") << QStringLiteral("参数") << QStringLiteral("SS");
    QTest::newRow("餐 蚕 around 参") << QStringLiteral("餐蚕") << QStringLiteral("CC");
    // These are D8A1 and F7A1, the first codes of the two rows that level2RowsMatchStoredKeys
    // checks.
    QTest::newRow("level 2") << QStringLiteral("亍鳌") << QStringLiteral("CA");
    QTest::newRow("full-width symbols dropped") << QStringLiteral("（仓，库）１Ａ")
                                                << QStringLiteral("CK");
    QTest::newRow("other GBK symbols dropped") << QStringLiteral("α·Ж①") << QString();
    // A character without a GBK code must vanish without a substitute such as "?", which would end
    // up in the key.
    QTest::newRow("outside GBK dropped") << QStringLiteral("仓😀库가") << QStringLiteral("CK");
    QTest::newRow("outside GBK, hanzi") << QStringLiteral("x𠀀y") << QStringLiteral("xy");
    // Unlike the characters above, 丂 has a GBK code, 8140. Both its bytes are below A0 and pass
    // unchanged, so the hanzi itself stays in the key.
    QTest::newRow("extension hanzi, ascii trail") << QStringLiteral("丂A") << QStringLiteral("丂A");
}

void TestPinyin::chnToPY()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ChnToPY(text), expected);
}

void TestPinyin::commonWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    QTest::newRow("仓库管理") << QStringLiteral("仓库管理") << QStringLiteral("CKGL");
    QTest::newRow("北京市") << QStringLiteral("北京市") << QStringLiteral("BJS");
    QTest::newRow("深圳, level 2") << QStringLiteral("深圳") << QStringLiteral("SZ");
    // Each character is keyed alone, without regard to the word: 重 gives Z even here, where it is
    // read with a C.
    QTest::newRow("重庆, most common reading") << QStringLiteral("重庆") << QStringLiteral("ZQ");
    QTest::newRow("with ascii") << QStringLiteral("不锈钢板 2mm") << QStringLiteral("BXGB 2mm");
    QTest::newRow("螺丝钉M8") << QStringLiteral("螺丝钉M8") << QStringLiteral("LSDM8");
}

void TestPinyin::commonWords()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(ChnToPY(name), key);
}

// Is_Numeric checks characters and does not parse: blanks and control characters at the ends are
// ignored, and the rest may hold only the digits 0 to 9 and points. It therefore differs both ways
// from okv::toNumber, which refuses empty text but reads "-2e3".
void TestPinyin::isNumeric_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");

    QTest::newRow("blanks around") << QStringLiteral(" 12.5 ") << true;
    QTest::newRow("control chars around") << QStringLiteral("\t7\r\n") << true;
    QTest::newRow("several points") << QStringLiteral("1.2.3") << true;
    // Empty text passes because it holds no wrong character; a caller that needs a value has to
    // test for emptiness itself.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks only") << QStringLiteral("   ") << true;
    QTest::newRow("point only") << QStringLiteral(".") << true;
    QTest::newRow("digits") << QStringLiteral("0123456789") << true;
    QTest::newRow("minus") << QStringLiteral("-5") << false;
    QTest::newRow("plus") << QStringLiteral("+5") << false;
    QTest::newRow("exponent") << QStringLiteral("1e3") << false;
    QTest::newRow("comma") << QStringLiteral("12,5") << false;
    QTest::newRow("inner blank") << QStringLiteral("1 2") << false;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false;
    // QChar::isDigit would accept this digit, so the check has to compare with the ASCII digits.
    QTest::newRow("arabic-indic digit") << QStringLiteral("\u0663") << false;
    QTest::newRow("ideographic space around") << QStringLiteral("\u30005") << false;
}

void TestPinyin::isNumeric()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QCOMPARE(Is_Numeric(text), numeric);
}

// The guiless main creates a QCoreApplication, which is enough here, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
