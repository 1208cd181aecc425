#pragma once
// Base64 (RFC 4648 alphabet, '=' padding, no line breaks) for the enciphered
// config password.

#include <QByteArray>
#include <QString>

QString Base64EncodeString(const QByteArray &bytes);
// Throws CipherError("Invalid Base64 code.") on malformed input.
QByteArray Base64DecodeString(const QString &text);
