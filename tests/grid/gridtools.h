#pragma once
// The data tools dialog the grid windows open, created once as the program does at start.

#include "grid/dbtool.h"

inline void EnsureDataTools()
{
    if (!dbTool)
        dbTool = new TdbTool;
}
