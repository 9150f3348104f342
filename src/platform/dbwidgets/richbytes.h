#pragma once
// Stored rich text bytes and documents: what a blob field or a file holds, read into and
// written from a QTextDocument.

#include <QByteArray>

#include <atomic>

class QTextDocument;

// Replaces the document's content: RTF when the bytes are RTF, otherwise text (UTF-8, or
// Windows-1252 when the bytes are not UTF-8).
void SetDocumentBytes(QTextDocument *doc, const QByteArray &bytes);
// The same on a worker thread that may be called off through stop; false when it was, and the
// document then holds only part of the content.
bool SetDocumentBytes(QTextDocument *doc, const QByteArray &bytes, const std::atomic<bool> &stop);
// The document as stored: RTF, or with plain set as text (UTF-8, CR LF line ends).
QByteArray DocumentBytes(const QTextDocument *doc, bool plain);
