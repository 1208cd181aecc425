/*
 * Forks a child that gives up root before it runs the callback, and hands the callback's result
 * back as the exit status.
 */
#include "OrdinaryAccount.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace okvtest {

int asOrdinaryAccount(const std::function<int()> &work)
{
    if (::geteuid() != 0)
        return -1;
    // Text still buffered would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Groups go before the user: after setuid the process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(ordinaryGid) != 0 || ::setuid(ordinaryUid) != 0)
            ::_exit(126);
        // Nothing of the parent's (atexit, Qt's globals) runs in the child.
        ::_exit(work());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool setOwnerAndMode(const QString &path, bool ordinary, int mode)
{
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), ordinary ? ordinaryUid : 0, ordinary ? ordinaryGid : 0) == 0
        && ::chmod(p.constData(), mode_t(mode)) == 0;
}

} // namespace okvtest
