#pragma once
// German messages for the refusals of the embedded engine. Each names the file and says what
// the user can do; the engine's own text follows in brackets so a report still carries it.

#include <QString>

// code: the engine's (extended) result code; engineText: its message; file: the database file.
// Codes that are not a refusal the user can act on keep the engine's text unchanged.
QString EngineMessage(int code, const QString &engineText, const QString &file);
