#pragma once
// Program values pointed at a private temporary folder for one test, restored afterwards.

#include "app/startup.h"

#include <QTemporaryDir>

class ProgramSandbox
{
public:
    ProgramSandbox();
    ~ProgramSandbox();
    QString path() const { return m_dir.path() + QLatin1Char('/'); }

private:
    QTemporaryDir m_dir;
    ProgramValues m_saved;
    QString m_cwd;
};
