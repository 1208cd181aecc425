#pragma once
// DES (ECB, zero padding) used to keep the database password in config.ini
// unreadable at a glance. Not a security boundary: the key ships with the
// program.

#include <QByteArray>
#include <QString>

#include <stdexcept>

class CipherError : public std::runtime_error
{
public:
    explicit CipherError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Throws CipherError when text ends in a zero byte: the padding could not be
// told apart from it on the way back.
QByteArray DesEncryptString(const QByteArray &text, const QByteArray &key);
// Never throws; a trailing partial block is ignored and trailing zero bytes
// are stripped.
QByteArray DesDecryptString(const QByteArray &bytes, const QByteArray &key);

// OSKAVEL_CONFIG_KEY when set and non-empty, otherwise the built-in key.
QByteArray configKeyString();

QString encipherConfigPassword(const QString &password);
QString decipherConfigPassword(const QString &stored);
