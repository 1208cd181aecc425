/*
 * Checks the enciphering of the config password from the bottom up: DES on bytes, then Base64 on
 * its own, then the stored password, which is the text in GBK, enciphered with DES and written as
 * Base64. Most tests are pairs, where the slot ending in _data fills a table and its namesake runs
 * once per row. The tests share one piece of outside state, the environment variable that replaces
 * the built-in key. It is cleared before the first test, and the one test that sets it clears it
 * again, so the others see the built-in key.
 */
#include <QtTest>

#include <QScopeGuard>

#include <functional>

#include "core/Base64.h"
#include "core/des.h"
#include "platform/Gbk.h"

namespace {

const char *const kKeyVariable = "OSKAVEL_CONFIG_KEY";
// Longer than the eight bytes DES takes, so the tail has no effect on the cipher; a row below
// checks that.
const QByteArray kDefaultKey("oskavelwarehousecf");

// Message of the CipherError thrown by `call`, or a marker when none is thrown,
// so a missing throw fails the comparison instead of passing silently.
QString cipherErrorOf(const std::function<void()> &call)
{
    // Only CipherError is caught; an exception of another type leaves the helper and is not
    // mistaken for a refusal.
    try {
        call();
    } catch (const CipherError &e) {
        return e.message();
    }
    return QStringLiteral("<no CipherError>");
}

} // namespace

class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void desKnownAnswers_data();
    void desKnownAnswers();
    void desPadsToWholeBlocks_data();
    void desPadsToWholeBlocks();
    void desKeyUsesFirstEightBytes_data();
    void desKeyUsesFirstEightBytes();
    void desRejectsTrailingZeroByte_data();
    void desRejectsTrailingZeroByte();

    void base64Vectors_data();
    void base64Vectors();
    void base64AllByteValues();
    void base64RejectsMalformed_data();
    void base64RejectsMalformed();

    void configPasswordRoundTrip_data();
    void configPasswordRoundTrip();
    void configPasswordStoredForm_data();
    void configPasswordStoredForm();
    void configKeyFromEnvironment();
};

void TestCipher::initTestCase()
{
    // The developer's shell must not change what the default-key tests see.
    qunsetenv(kKeyVariable);
}

void TestCipher::desKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    QTest::newRow("fips-46 worked example")
        << QByteArray::fromHex("133457799BBCDFF1") << QByteArray::fromHex("0123456789ABCDEF")
        << QByteArray::fromHex("85E813540F0AB405");
    QTest::newRow("ascii block")
        << QByteArray::fromHex("0123456789ABCDEF") << QByteArray("Now is t")
        << QByteArray::fromHex("3FA40E8A984D4815");
    // The first 16 hex digits equal the cipher of the row above, since ECB enciphers equal blocks
    // alike under one key. The text is 24 bytes, so it makes three blocks with no padding.
    QTest::newRow("three blocks, ecb")
        << QByteArray::fromHex("0123456789ABCDEF") << QByteArray("Now is the time for all ")
        << QByteArray::fromHex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
}

void TestCipher::desKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    // Compared as hex so that a failure prints readable digits instead of raw bytes.
    QCOMPARE(DesEncryptString(plain, key).toHex(), cipher.toHex());
    QCOMPARE(DesDecryptString(cipher, key), plain);
}

// Text is filled up to a multiple of eight, and a full block gets no extra one: 8 bytes stay 8,
// while 9 become 16.
void TestCipher::desPadsToWholeBlocks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cipherLength");

    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("1 byte") << QByteArray("a") << 8;
    QTest::newRow("7 bytes") << QByteArray("abcdefg") << 8;
    QTest::newRow("8 bytes") << QByteArray("abcdefgh") << 8;
    QTest::newRow("9 bytes") << QByteArray("abcdefghi") << 16;
    // The length is given because a plain char pointer would end at the zero. A zero inside the
    // text must survive deciphering, which drops zeros at the end only.
    QTest::newRow("inner zero byte") << QByteArray("ab\0cd", 5) << 8;
    // Bytes above 0x7F are negative where char is signed, so careless widening to int would spoil
    // the neighbouring bits.
    QTest::newRow("high bytes") << QByteArray::fromHex("FF80B2D6") << 8;
}

void TestCipher::desPadsToWholeBlocks()
{
    QFETCH(QByteArray, text);
    QFETCH(int, cipherLength);
    const QByteArray key("k3y-for-test");

    const QByteArray cipher = DesEncryptString(text, key);
    QCOMPARE(cipher.size(), cipherLength);

    // ECB: every block is the matching slice of text enciphered on its own.
    for (int at = 0; at < cipherLength; at += 8)
        QCOMPARE(cipher.mid(at, 8).toHex(), DesEncryptString(text.mid(at, 8), key).toHex());

    // Deciphering drops the padding: "a" is enciphered with seven zeros after it and must come
    // back as one byte.
    QCOMPARE(DesDecryptString(cipher, key), text);
    // A trailing partial block is not deciphered.
    QCOMPARE(DesDecryptString(cipher + QByteArray("xyz"), key), text);
}

void TestCipher::desKeyUsesFirstEightBytes_data()
{
    QTest::addColumn<QByteArray>("keyA");
    QTest::addColumn<QByteArray>("keyB");
    QTest::addColumn<bool>("sameCipher");

    QTest::newRow("short key is zero padded") << QByteArray("abc") << QByteArray("abc\0\0\0\0\0", 8) << true;
    QTest::newRow("empty key is all zeros") << QByteArray() << QByteArray(8, '\0') << true;
    QTest::newRow("bytes after the eighth ignored") << QByteArray("abcdefgh") << QByteArray("abcdefghXYZ") << true;
    QTest::newRow("default key is its first eight") << kDefaultKey << QByteArray("oskavelw") << true;
    // DES ignores the lowest bit of a key byte. 'h' is 0x68 and 'i' is 0x69, so they differ in
    // that bit alone and give the same cipher.
    QTest::newRow("parity bit ignored") << QByteArray("abcdefgh") << QByteArray("abcdefgi") << true;
    // 'j' is 0x6A and differs from 'h' in the second lowest bit, which DES does use.
    QTest::newRow("eighth byte counts") << QByteArray("abcdefgh") << QByteArray("abcdefgj") << false;
    QTest::newRow("short key differs from padded with other") << QByteArray("abc") << QByteArray("abc     ") << false;
}

void TestCipher::desKeyUsesFirstEightBytes()
{
    QFETCH(QByteArray, keyA);
    QFETCH(QByteArray, keyB);
    QFETCH(bool, sameCipher);
    const QByteArray text("warehouse pass");

    const QByteArray a = DesEncryptString(text, keyA);
    const QByteArray b = DesEncryptString(text, keyB);
    QCOMPARE(a == b, sameCipher);
    if (sameCipher)
        QCOMPARE(DesDecryptString(a, keyB), text);
}

// Padding is made of zeros, so "abc" and "abc" with a zero after it would fill the same block and
// the zero would be lost on the way back. Enciphering therefore refuses text that ends in one,
// even where the block is full and needs no padding.
void TestCipher::desRejectsTrailingZeroByte_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("only a zero byte") << QByteArray(1, '\0');
    QTest::newRow("short text") << QByteArray("abc\0", 4);
    QTest::newRow("full block") << QByteArray("abcdefg\0", 8);
    QTest::newRow("past a block") << QByteArray("abcdefgh\0", 9);
}

void TestCipher::desRejectsTrailingZeroByte()
{
    QFETCH(QByteArray, text);

    QCOMPARE(cipherErrorOf([&] { DesEncryptString(text, kDefaultKey); }),
             QStringLiteral("Error: the last char is NULL char."));
}

void TestCipher::base64Vectors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("f") << QByteArray("f") << QStringLiteral("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QStringLiteral("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QStringLiteral("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("Zm9vYmFy");
    // FB EF FF splits into the six-bit values 62, 62, 63, 63, the last two characters of the
    // alphabet.
    QTest::newRow("last alphabet chars") << QByteArray::fromHex("FBEFFF") << QStringLiteral("++//");
}

void TestCipher::base64Vectors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(Base64EncodeString(bytes), text);
    QCOMPARE(Base64DecodeString(text), bytes);
}

void TestCipher::base64AllByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));

    // Divided by three, 254, 255 and 256 leave 2, 0 and 1, so the three endings (one pad, none,
    // two) are all met. Qt's own encoder serves as the reference.
    for (int n = 254; n <= 256; ++n) {
        const QByteArray part = bytes.left(n);
        const QString text = Base64EncodeString(part);
        QCOMPARE(text, QString::fromLatin1(part.toBase64()));
        QCOMPARE(Base64DecodeString(text), part);
    }
}

void TestCipher::base64RejectsMalformed_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("5 characters") << QStringLiteral("Zm9vY");
    QTest::newRow("3 characters") << QStringLiteral("Zm9");
    QTest::newRow("asterisk") << QStringLiteral("Zm*v");
    // The accented letter is one QChar, so the length of four is right and the character itself
    // must be refused.
    QTest::newRow("non-ascii") << QStringLiteral("Zm9\u00e9");
    QTest::newRow("only padding") << QStringLiteral("====");
    // One character carries six bits, too few for a byte, so three pads can't occur in a valid
    // group.
    QTest::newRow("three pads") << QStringLiteral("A===");
    QTest::newRow("three pads after a group") << QStringLiteral("Zm9vA===");
    QTest::newRow("pad before data") << QStringLiteral("Zm=v");
    QTest::newRow("padded group then more") << QStringLiteral("Zg==Zm9v");
    // Eight characters with the line break counted, so the length passes and the break is what
    // must be refused.
    QTest::newRow("line break") << QStringLiteral("Zm9v\nZm9");
}

void TestCipher::base64RejectsMalformed()
{
    QFETCH(QString, text);
    const QString expected = QStringLiteral("Invalid Base64 code.");

    QCOMPARE(cipherErrorOf([&] { Base64DecodeString(text); }), expected);
    // Reading a damaged config value must surface the same error.
    QCOMPARE(cipherErrorOf([&] { decipherConfigPassword(text); }), expected);
}

// The stored length follows from the GBK bytes: 7 are padded to 8, which Base64 writes as 12
// characters; 9 are padded to 16 and written as 24.
void TestCipher::configPasswordRoundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("byteLength");
    QTest::addColumn<int>("storedLength");

    QTest::newRow("empty") << QString() << 0 << 0;
    QTest::newRow("7 bytes") << QStringLiteral("pa55wrd") << 7 << 12;
    QTest::newRow("8 bytes") << QStringLiteral("pa55word") << 8 << 12;
    QTest::newRow("9 bytes") << QStringLiteral("pa55words") << 9 << 24;
    // Four characters at two bytes each in GBK. UTF-8 would need 12 bytes and so a second block.
    QTest::newRow("chinese") << QStringLiteral("仓库密码") << 8 << 12;
    QTest::newRow("chinese and ascii") << QStringLiteral("库房2024") << 8 << 12;
}

void TestCipher::configPasswordRoundTrip()
{
    QFETCH(QString, password);
    QFETCH(int, byteLength);
    QFETCH(int, storedLength);

    QCOMPARE(okv::gbk::encode(password).size(), byteLength);
    const QString stored = encipherConfigPassword(password);
    QCOMPARE(stored.size(), storedLength);
    // The empty password is left out because contains() is true for an empty string.
    if (!password.isEmpty())
        QVERIFY(!stored.contains(password));
    QCOMPARE(decipherConfigPassword(stored), password);
}

void TestCipher::configPasswordStoredForm_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored");

    // Pinned so config.ini files written by earlier builds keep reading back.
    QTest::newRow("ascii") << QStringLiteral("secret") << QStringLiteral("DbNHyXQh13c=");
    QTest::newRow("chinese") << QStringLiteral("仓库密码") << QStringLiteral("KxMuXdoxpGQ=");
}

void TestCipher::configPasswordStoredForm()
{
    QFETCH(QString, password);
    QFETCH(QString, stored);

    QCOMPARE(encipherConfigPassword(password), stored);
    QCOMPARE(decipherConfigPassword(stored), password);
}

void TestCipher::configKeyFromEnvironment()
{
    // A failed QCOMPARE returns from the test at once, so the guard is what clears the variable on
    // that path too.
    const auto restore = qScopeGuard([] { qunsetenv(kKeyVariable); });
    const QString password = QStringLiteral("dock-7 password");

    QCOMPARE(configKeyString(), kDefaultKey);

    qputenv(kKeyVariable, "north-site-key");
    QCOMPARE(configKeyString(), QByteArray("north-site-key"));
    const QString northStored = encipherConfigPassword(password);
    // Rebuilt by hand from the three steps, to pin their order and the key used.
    QCOMPARE(northStored, Base64EncodeString(DesEncryptString(okv::gbk::encode(password), QByteArray("north-site-key"))));
    QCOMPARE(decipherConfigPassword(northStored), password);

    qputenv(kKeyVariable, "south-site-key");
    // A wrong key raises no error but gives other text. The two site keys already differ within
    // their first eight bytes; otherwise both would decipher alike.
    QVERIFY(decipherConfigPassword(northStored) != password);
    QVERIFY(encipherConfigPassword(password) != northStored);

    // The key is the variable's bytes as they stand, with no conversion to GBK as the password
    // has.
    const QByteArray utf8Key = QStringLiteral("仓库钥匙").toUtf8();
    qputenv(kKeyVariable, utf8Key);
    QCOMPARE(configKeyString(), utf8Key);

    // Set but empty falls back to the built-in key.
    qputenv(kKeyVariable, QByteArray());
    QCOMPARE(configKeyString(), kDefaultKey);

    qunsetenv(kKeyVariable);
    QCOMPARE(configKeyString(), kDefaultKey);
    const QString defaultStored = encipherConfigPassword(password);
    QCOMPARE(defaultStored, Base64EncodeString(DesEncryptString(okv::gbk::encode(password), kDefaultKey)));
    QVERIFY(defaultStored != northStored);
    QCOMPARE(decipherConfigPassword(defaultStored), password);
}

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
