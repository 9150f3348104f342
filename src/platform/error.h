#pragma once
// The platform raises the program's one error class, DbError, which lives in the layer below it.
#include "common/error.h"
