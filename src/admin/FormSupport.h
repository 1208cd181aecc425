#pragma once
// Small pieces that the administration windows share.

#include <functional>

class QWidget;

namespace okv::admin {

// Runs `work`; a database error ends it with an error box. False then.
bool guardDb(QWidget *parent, const std::function<void()> &work);

} // namespace okv::admin
