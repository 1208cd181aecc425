#pragma once
// GBK (as GB18030) text: byte counts of length limits and the byte form of
// enciphered passwords.

#include <QByteArray>
#include <QString>

namespace okv::gbk {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
int byteLength(const QString &text);

} // namespace okv::gbk
