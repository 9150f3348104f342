#pragma once
// Loading, saving and printing the editor's document, apart from the window so that they run
// without a screen. Failures throw DbError with a German message naming the file.

#include <QByteArray>
#include <QString>

#include "common/fileio.h"
#include "platform/dbwidgets/richbytes.h"

class QPrinter;
class QTextDocument;

// Replaces the document by bytes: RTF when they are RTF, otherwise text (UTF-8, or
// Windows-1252 when the bytes are not UTF-8).
void LoadDocumentBytes(QTextDocument *doc, const QByteArray &bytes);
// DocumentBytes (the document as RTF or text) is in platform/dbwidgets/richbytes.h.

void LoadDocumentFile(QTextDocument *doc, const QString &fileName);
void SaveDocumentFile(const QTextDocument *doc, const QString &fileName, bool plain);

// Prints the document on an already configured printer, title as the job name.
void PrintDocument(const QTextDocument *doc, QPrinter &printer, const QString &title);
