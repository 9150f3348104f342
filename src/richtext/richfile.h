#pragma once
// Loading, saving and printing the editor's document, apart from the window so that they run
// without a screen. Failures throw DbError with a German message naming the file.

#include <QByteArray>
#include <QString>

#include "common/fileio.h"
#include "platform/dbwidgets/richbytes.h"

class QImage;
class QPrinter;
class QTextCursor;
class QTextDocument;

// Replaces the document by bytes: RTF when they are RTF, otherwise text (UTF-8, or
// Windows-1252 when the bytes are not UTF-8).
void LoadDocumentBytes(QTextDocument *doc, const QByteArray &bytes);
// DocumentBytes (the document as RTF or text) is in platform/dbwidgets/richbytes.h.

void LoadDocumentFile(QTextDocument *doc, const QString &fileName);
void SaveDocumentFile(const QTextDocument *doc, const QString &fileName, bool plain);

// Prints the document on an already configured printer, title as the job name.
void PrintDocument(const QTextDocument *doc, QPrinter &printer, const QString &title);

// What a file dropped on or inserted into a text becomes.
enum class InsertKind { Rich, Text, Picture, Link };
// Decided by the file's content (and, for text, its name): RTF, text, a picture Qt can read,
// anything else.
InsertKind InsertKindOf(const QString &fileName);

// Inserts RTF or text bytes at the cursor, pictures of RTF included; the cursor ends after them.
void InsertDocumentBytes(QTextCursor &cursor, const QByteArray &bytes);
// Inserts a picture at the cursor; pictures wider than a page are shown at page width, and
// very large ones stored at a size a note can carry. False for a null image.
bool InsertPicture(QTextCursor &cursor, const QImage &image);
// Inserts the file (RTF, text, picture or link to it) at the cursor; throws DbError when the
// file cannot be read.
void InsertFile(QTextCursor &cursor, const QString &fileName);
// The selection as an RTF document, its pictures included.
QByteArray SelectionRtf(const QTextCursor &cursor);
