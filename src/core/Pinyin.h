#pragma once
// Pinyin initials of GBK text: the search key 助记码 of names and the 拼音码 of
// bill and ledger lines.

#include <QByteArray>
#include <QString>

// The letter of one two-byte GBK character, a blank for a level-2 character
// without one, or 0 for no letter (symbols, codes outside GB2312's hanzi).
char PinyinInitial(unsigned char lead, unsigned char trail);

// Works on the GBK bytes: bytes below 0xA0 are copied, each pair led by 0xA0
// or more becomes its initial or nothing, a lone last byte is copied.
QByteArray ChnToPYBytes(const QByteArray &gbk);

// The same on text, through its GB18030 bytes (identical to GBK for every
// GBK character); a character outside GBK gives nothing.
QString ChnToPY(const QString &text);
