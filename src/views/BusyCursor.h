#pragma once
// The busy cursor for as long as the object lives, e.g. while a whole list is
// read for an export; gone again before a message about a failure shows.

#include <QApplication>

namespace okv {

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace okv
