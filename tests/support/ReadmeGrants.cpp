/*
 * Cuts one numbered step out of README and returns its quoted commands with the two names
 * replaced.
 */
#include "ReadmeGrants.h"

#include <QFile>
#include <QRegularExpression>

namespace okvtest {

QStringList readmeGrants(const QString &owner, const QString &clerk)
{
    QFile readme(QStringLiteral(OKV_README));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QStringLiteral("## Several workstations"));
    // A heading or step that is not found passes -1 on, so the list comes back empty; step 4 must
    // exist, as it marks the end.
    const qsizetype from = section < 0 ? -1 : text.indexOf(QStringLiteral("\n3. "), section);
    const qsizetype to = from < 0 ? -1 : text.indexOf(QStringLiteral("\n4. "), from);
    if (to < 0)
        return {};
    QStringList commands;
    static const QRegularExpression command(QStringLiteral("-c \"([^\"]+)\""));
    QRegularExpressionMatchIterator it = command.globalMatch(text.mid(from, to - from));
    while (it.hasNext()) {
        // An underscore is a word character, so the second pattern does not match inside
        // "oskavel_clerk".
        commands << it.next()
                        .captured(1)
                        .replace(QRegularExpression(QStringLiteral("\\boskavel_clerk\\b")), clerk)
                        .replace(QRegularExpression(QStringLiteral("\\boskavel\\b")), owner);
    }
    return commands;
}

} // namespace okvtest
