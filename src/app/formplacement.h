#pragma once

class QWidget;

// Saves or restores a top-level window's position (and with withSize its size) in the default
// section of the INI file, under the window's object name + ".top", ".left", ".Height", ".Width".
void FormPlacement(QWidget *form, bool save, bool withSize);
