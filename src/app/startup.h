#pragma once
// Start-up: derives the program's folders. The values, path rules and settings themselves live
// in common/ so that every layer can use them.

#include "common/program.h"
#include "common/settings.h"

// File name of the desktop entry an installation puts into share/applications.
inline constexpr char DesktopEntryName[] = "de.merilo.Merilo.desktop";

void StartUp(bool createFolders);
// True for a program folder the program cannot write, or the bin folder of an installation.
bool IsInstalledProgram(const QString &progFolder);
void InitFolders(bool createFolders);
