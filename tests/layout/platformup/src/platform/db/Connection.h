#pragma once
#include "platform/backup/Hold.h"
