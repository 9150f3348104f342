#pragma once
// The program's long-lived modules and main window in a sandbox folder, as main() builds them;
// the window is shown and its first-show work (opening the database) has run.

#include "support/scripted.h"
#include "support/tempdir.h"

class TMeriloMain;

class AppFixture
{
public:
    explicit AppFixture(bool show = true);
    ~AppFixture();
    void showMain();
    const QString &folder() const { return m_folder; }

    ProgramSandbox sandbox;
    ScriptedResponder dialogs;

private:
    QString m_folder;
};
