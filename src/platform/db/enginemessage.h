#pragma once
// German messages for the refusals of the embedded engine. Each names the file and says what
// the user can do. The engine's own English text would only repeat it to a German reader: it
// goes to the program's log output instead, where a report still finds it.

#include <QString>

// code: the engine's (extended) result code; engineText: its message; file: the database file.
// Codes that are not a refusal the user can act on keep the engine's text unchanged.
QString EngineMessage(int code, const QString &engineText, const QString &file);
