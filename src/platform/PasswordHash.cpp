/*
 * Hashes passwords with libsodium and checks typed ones against the stored string, whose prefix
 * decides between hash verification and plain comparison.
 */
#include "PasswordHash.h"

#include <sodium.h>
#include <stdexcept>

namespace okv::password {

namespace {
void ensureSodium()
{
    // The static initialiser runs once, even with several threads; sodium_init() returns 1 if
    // already initialised, which also passes.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium initialisation failed");
}
} // namespace

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing failed");
    // The string is zero-terminated ASCII and carries its own salt and limits, so verify() needs
    // nothing else.
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool verify(const QString &stored, const QString &typed)
{
    if (!isHash(stored))
        return stored == typed;
    ensureSodium();
    const QByteArray h = stored.toLatin1();
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}

} // namespace okv::password
