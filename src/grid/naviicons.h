#pragma once
// The navigator bar's pictures, drawn here so that the program carries no icon files.

#include <QIcon>
#include <QString>

// The picture of a control by component name ("btFirst", "mnExport"); a null icon for names
// without one.
QIcon NaviIcon(const QString &name);
