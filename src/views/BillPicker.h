#pragma once
// The bill picker (选择采购单) hands every line of a chosen bill to the bill
// form that opened it, one WM_BILL_LINE_IMPORTED per line with the line in
// currentFit. The picker belongs to purchasing and the receiving forms to
// several subsystems, so both meet here:
//   - the subsystem that owns the picker fills selectPuchOpener at start-up;
//   - each receiving form registers its form variable for the picker modes
//     it imports from, e.g.
//       okv::billpicker::registerLineReceiver(3, [] { return frmDiaobo.data(); });

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Runs the picker modally with this window caption and list label; the opener
// sets billPickerMode first. Unset until the picker exists: forms keep their
// import buttons disabled.
inline std::function<int(const QString &caption, const QString &prompt)> selectPuchOpener;

namespace okv::billpicker {

using FormVariable = std::function<QObject *()>;

// Adds a receiver of the lines of picker mode `mode`; receivers are asked in
// the order they were registered.
void registerLineReceiver(int mode, FormVariable variable);

// The order in which the open receivers of `mode` take each line, by their
// objectName; receivers not named follow in the order they were registered.
void setReceiverOrder(int mode, const QStringList &objectNames);

// Sends WM_BILL_LINE_IMPORTED to every open receiver of `mode`, in order (a
// variable holding no open form is skipped); returns how many took it.
int sendImportedLine(int mode);

} // namespace okv::billpicker
