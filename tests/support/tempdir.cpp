/*
 * Saves the program values and the working folder, points every program folder into the temporary
 * directory, and restores both on destruction.
 */
#include "support/tempdir.h"

#include <QDir>

ProgramSandbox::ProgramSandbox() : m_saved(Prog()), m_cwd(QDir::currentPath())
{
    ProgramValues &p = Prog();
    p = ProgramValues();
    p.ExePath = path() + QStringLiteral("merilo");
    p.Portable = 1;
    p.EnvFlag = 0;
    p.ProgFolder = path();
    p.DataFolder = path() + QStringLiteral("data/");
    p.SettingsFolder = path();
    QDir().mkpath(p.DataFolder);
    ForgetSettings();
}

ProgramSandbox::~ProgramSandbox()
{
    QDir::setCurrent(m_cwd);
    Prog() = m_saved;
    ForgetSettings();
}
