#pragma once
// What a test sees of the data tools dialog: the captions of the pages it shows.

#include "grid/dbtool.h"

#include <QStringList>
#include <QTabWidget>

inline QStringList VisibleTabs(const TdbTool &tool)
{
    QStringList out;
    for (int i = 0; i < tool.Pages->count(); ++i)
        if (tool.Pages->isTabVisible(i))
            out << tool.Pages->tabText(i);
    return out;
}
