#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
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

QString fileErrorText(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入的权限");
    case EROFS:
        return QStringLiteral("所在的文件系统是只读的");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("磁盘配额已用完");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case ENOENT:
        return QStringLiteral("所在的文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一段不是文件夹");
    case EISDIR:
        return QStringLiteral("同名的是一个文件夹");
    case EIO:
        return QStringLiteral("磁盘读写出错（I/O 错误）");
    case 0:
        return QStringLiteral("原因不明");
    default:
        return QStringLiteral("错误 %1：%2").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file has to be rewritten where it stands: nothing is changed in it until
// everything that can still refuse (opening, the permission change, the room
// for the new text) has said yes, and a write that fails all the same puts the
// old text and mode back. Says in `why` what stopped it.
bool rewriteInPlace(const QString &path, const QByteArray &text, QString &why)
{
    if (!QFileInfo(path).isFile())
        return false;
    // Asked first: Qt's own refusals keep no errno.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0) {
        why = fileErrorText(errno);
        return false;
    }
    QFile f(path);
    // Not truncated; unbuffered, so that each write says whether it was done.
    errno = 0;
    if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        why = fileErrorText(errno);
        return false;
    }
    const QByteArray old = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        why = fileErrorText(errno ? errno : EIO);
        return false;
    }
    // A file of another owner refuses the change, however open it is.
    constexpr QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions oldMode = f.permissions() & modeBits;
    if (oldMode != ownerOnly && !f.setPermissions(ownerOnly)) {
        why = QStringLiteral("它属于另一个账户，不能改为只有本账户可以读写");
        return false;
    }
    const auto giveUp = [&](int e) {
        why = fileErrorText(e);
        if (oldMode != ownerOnly)
            f.setPermissions(oldMode);
        return false;
    };
    if (text.size() > old.size()) {
        const int rc = ::fallocate(f.handle(), FALLOC_FL_KEEP_SIZE, 0, text.size());
        if (rc != 0 && (errno == ENOSPC || errno == EDQUOT))
            return giveUp(errno);
    }
    int writeErr = 0;
    const auto writeWhole = [&f, &writeErr](const QByteArray &bytes) {
        errno = 0;
        const bool done = f.seek(0) && f.write(bytes) == bytes.size() && f.flush() && f.resize(bytes.size())
            && ::fsync(f.handle()) == 0;
        if (!done && !writeErr)
            writeErr = errno ? errno : EIO;
        return done;
    };
    if (writeWhole(text))
        return true;
    f.unsetError();
    writeWhole(old);
    return giveUp(writeErr);
}

} // namespace

bool IniFile::save(const QString &path, QString *why) const
{
    QByteArray text;
    for (const Section &s : m_sections) {
        text += '[' + s.name.toUtf8() + "]\n";
        for (const Entry &e : s.entries)
            text += e.key.toUtf8() + '=' + e.value.toUtf8() + '\n';
        text += '\n';
    }
    int err = 0;
    QString inPlaceWhy;
    // A new file beside the old one replaces it only when written whole.
    // Unbuffered: a write that stops short (a full disk) would otherwise fail
    // only when the buffer is flushed at commit, which does not notice.
    QSaveFile f(path);
    errno = 0;
    if (f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // It holds enciphered passwords: readable by its owner only.
        errno = 0;
        if (!f.setPermissions(ownerOnly) || f.write(text) != text.size()) {
            err = errno ? errno : EIO;
            f.cancelWriting();
        } else {
            errno = 0;
            if (f.commit())
                return true;
            err = errno ? errno : EIO;
        }
    } else {
        err = errno;
        // QSaveFile refuses some cases by itself, without an errno.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        if (QFileInfo(path).isDir())
            err = EISDIR;
        else if (::access(folder.constData(), W_OK | X_OK) != 0)
            err = errno;
        else if (!err)
            err = EACCES;
        // A folder the account may not write (an installed program's) holds no
        // new file: the old one is rewritten where it stands, when it may be.
        if (rewriteInPlace(path, text, inPlaceWhy))
            return true;
    }
    if (why)
        *why = inPlaceWhy.isEmpty() ? fileErrorText(err) : inPlaceWhy;
    return false;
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
