#pragma once
// Messages, questions and the replaceable-text lookup. All messages are German in the calling
// code; a key names the ones that could be replaced. "/n" in a message is a line break.

#include "common/ui.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

// defaultButton: the MsgButton that Enter presses (a question whose "Ja" destroys something
// names mbNo); 0 leaves it to the dialog.
int ShowMessageBox(const QString &text, MsgType type, int buttons, int defaultButton = 0);
bool MessageByKind(const QVariant &message, const QString &kind);
void ShowError(const QVariant &message);
bool AskYesNo(const QString &text);
// A file or folder name as it goes into a message: a "/n" inside it ("/home/nina/…") stays as
// it is instead of becoming a line break. The mark that keeps it is taken out when shown.
QString MessagePath(const QString &path);
QString Translate(const QString &key, const QString &defaultText, int depth = 0);
void TranslateInPlace(QString &text);

// The process-wide translation table. Nothing in the program loads one; it stays absent.
void SetTranslationTable(std::optional<QHash<QString, QString>> table);
bool HasTranslationTable();
