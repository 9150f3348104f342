#pragma once
// Test programs that start themselves again as a second process: "<program> --child NAME ARGS"
// runs the child registered under NAME instead of the tests (another program on the same data
// folder, a program killed at a random moment).

#include <QProcess>
#include <QStringList>
#include <memory>

using ChildMain = int (*)(const QStringList &args);

struct ChildRegistration
{
    ChildRegistration(const char *name, ChildMain main);
};

// Runs the registered child; -1 when no child has that name.
int RunChild(const QString &name, const QStringList &args);

// Starts this program as the child name with args; stdout is read through the process.
std::unique_ptr<QProcess> StartChild(const QString &name, const QStringList &args);
