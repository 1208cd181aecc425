#pragma once
// A disk that fails under SQLite, made without root: while one of these lives,
// every SQLite connection opened in the process (Qt's too) goes through a file
// layer that fails each write and the shared memory of a write-ahead log as
// the engine's own layer does on such a disk: an I/O error, the system's
// error number telling why.

namespace okvtest {

class SqliteDiskFault {
public:
    enum Fault {
        Full,    // no space left (ENOSPC)
        Failing, // the device reports an error (EIO)
    };
    explicit SqliteDiskFault(Fault fault);
    ~SqliteDiskFault();
    SqliteDiskFault(const SqliteDiskFault &) = delete;
    SqliteDiskFault &operator=(const SqliteDiskFault &) = delete;
};

} // namespace okvtest
