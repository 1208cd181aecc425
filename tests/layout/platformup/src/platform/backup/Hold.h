#pragma once
#include "platform/db/Connection.h"
