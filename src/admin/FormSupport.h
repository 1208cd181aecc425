#pragma once
// Small pieces that the administration windows share.

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace okv::admin {

// While the list has the focus, each wheel notch anywhere in the program moves
// its current row by one, as the arrow keys do, instead of scrolling.
// Lives as long as the list.
class ListWheelStepper : public QObject {
public:
    explicit ListWheelStepper(QAbstractItemView *list);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractItemView> m_list;
};

// Runs `work`; a database error ends it with an error box. False then.
bool guardDb(QWidget *parent, const std::function<void()> &work);

} // namespace okv::admin
