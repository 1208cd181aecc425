#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace okv {

bool IniFile::load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    m_sections.clear();
    const QString content = QString::fromUtf8(f.readAll());
    Section *current = nullptr;
    for (QString line : content.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            m_sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            current = &m_sections.last();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            continue;
        current->entries.append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
    return true;
}

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file has to be rewritten where it stands: nothing is changed in it until
// everything that can still refuse (opening, the permission change, the room
// for the new text) has said yes, and a write that fails all the same puts the
// old text back.
bool rewriteInPlace(const QString &path, const QByteArray &text)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    // Not truncated; unbuffered, so that each write says whether it was done.
    if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    const QByteArray old = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    // A file of another owner refuses the change, however open it is.
    constexpr QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((f.permissions() & modeBits) != ownerOnly && !f.setPermissions(ownerOnly))
        return false;
    if (text.size() > old.size()) {
        const int rc = ::fallocate(f.handle(), FALLOC_FL_KEEP_SIZE, 0, text.size());
        if (rc != 0 && (errno == ENOSPC || errno == EDQUOT))
            return false;
    }
    const auto writeWhole = [&f](const QByteArray &bytes) {
        return f.seek(0) && f.write(bytes) == bytes.size() && f.flush() && f.resize(bytes.size())
            && ::fsync(f.handle()) == 0;
    };
    if (writeWhole(text))
        return true;
    f.unsetError();
    writeWhole(old);
    return false;
}

} // namespace

bool IniFile::save(const QString &path) const
{
    QByteArray text;
    for (const Section &s : m_sections) {
        text += '[' + s.name.toUtf8() + "]\n";
        for (const Entry &e : s.entries)
            text += e.key.toUtf8() + '=' + e.value.toUtf8() + '\n';
        text += '\n';
    }
    // A new file beside the old one replaces it only when written whole.
    // Unbuffered: a write that stops short (a full disk) would otherwise fail
    // only when the buffer is flushed at commit, which does not notice.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // It holds enciphered passwords: readable by its owner only.
        if (!f.setPermissions(ownerOnly) || f.write(text) != text.size()) {
            f.cancelWriting();
            return false;
        }
        return f.commit();
    }
    // A folder the account may not write (an installed program's) holds no
    // new file: the old one is rewritten where it stands, when it may be.
    return rewriteInPlace(path, text);
}

QString IniFile::value(const QString &section, const QString &key) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const Entry &e : s.entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    }
    return QString();
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const Entry &e : s.entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Section *target = nullptr;
    for (Section &s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            target = &s;
    if (!target) {
        m_sections.append({section, {}});
        target = &m_sections.last();
    }
    for (Entry &e : target->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    target->entries.append({key, value});
}

} // namespace okv
