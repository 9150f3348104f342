#pragma once
// Start-up: derives the program's folders. The values, path rules and settings themselves live
// in common/ so that every layer can use them.

#include "common/program.h"
#include "common/settings.h"

void StartUp(bool createFolders);
void InitFolders(bool createFolders);
