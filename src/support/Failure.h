#pragma once
// The failure value and its numbers are the library's public ones
// (include/pelkora/Failure.h); the layers include them through here.

#include "pelkora/Failure.h"
