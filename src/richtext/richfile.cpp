#include "richtext/richfile.h"

#include "platform/dbwidgets/richbytes.h"
#include "platform/error.h"

#include <QFile>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>

void LoadDocumentBytes(QTextDocument *doc, const QByteArray &bytes)
{
    SetDocumentBytes(doc, bytes);
}

namespace {

QByteArray readBytes(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Datei %1 kann nicht geöffnet werden: %2").arg(fileName, f.errorString()));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("Datei %1 kann nicht gelesen werden: %2").arg(fileName, f.errorString()));
    return bytes;
}

// Replaces the file as a whole or leaves it as it was.
void writeBytes(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DbError(QStringLiteral("Datei %1 kann nicht geschrieben werden: %2").arg(fileName, f.errorString()));
}

} // namespace

void LoadDocumentFile(QTextDocument *doc, const QString &fileName)
{
    LoadDocumentBytes(doc, readBytes(fileName));
}

void SaveDocumentFile(const QTextDocument *doc, const QString &fileName, bool plain)
{
    writeBytes(fileName, DocumentBytes(doc, plain));
}

void PrintDocument(const QTextDocument *doc, QPrinter &printer, const QString &title)
{
    printer.setDocName(title);
    doc->print(&printer);
}
