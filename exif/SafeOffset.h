#pragma once
// The overflow-safe offset arithmetic lives in base/, shared by every parser.
#include "base/SafeOffset.h"
