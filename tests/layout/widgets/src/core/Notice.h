#pragma once
// Shows a box: no place for it in the core.
#include "platform/Boxes.h"
#include <QString>
