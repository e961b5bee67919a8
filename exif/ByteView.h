#pragma once
// The checked byte view lives in base/, shared by every parser of outside bytes.
#include "base/ByteView.h"
