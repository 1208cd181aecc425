#pragma once
#include "views/Grid.h"
