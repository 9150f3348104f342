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

void LoadDocumentFile(QTextDocument *doc, const QString &fileName)
{
    LoadDocumentBytes(doc, ReadFileBytes(fileName));
}

void SaveDocumentFile(const QTextDocument *doc, const QString &fileName, bool plain)
{
    WriteFileBytes(fileName, DocumentBytes(doc, plain));
}

void PrintDocument(const QTextDocument *doc, QPrinter &printer, const QString &title)
{
    printer.setDocName(title);
    doc->print(&printer);
}
