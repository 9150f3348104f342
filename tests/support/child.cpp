/*
 * Keeps a name-to-function registry of child entry points, filled by ChildRegistration objects and
 * looked up by RunChild. StartChild launches the test program itself again with "--child NAME" so
 * that the program's main can dispatch to the registry.
 */
#include "support/child.h"

#include <QCoreApplication>
#include <QHash>

namespace {

QHash<QString, ChildMain> &children()
{
    // A function-local static is built on first use, so registrations from static objects in other
    // files always find it ready.
    static QHash<QString, ChildMain> registry;
    return registry;
}

} // namespace

ChildRegistration::ChildRegistration(const char *name, ChildMain main)
{
    children().insert(QString::fromUtf8(name), main);
}

int RunChild(const QString &name, const QStringList &args)
{
    const ChildMain main = children().value(name);
    return main ? main(args) : -1;
}

std::unique_ptr<QProcess> StartChild(const QString &name, const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    // Stdout and stderr stay apart, so the test reads only the child's output from stdout.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // The process is started but not waited on; the caller waits for it to start or finish.
    p->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), name} + args);
    return p;
}
