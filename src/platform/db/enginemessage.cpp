/*
 * Turns an engine result code and message into a German message for the user that names the
 * database file when one is given. EngineMessage picks the text by the primary code, and for
 * constraint and generic errors it also looks at the extended code or the engine's text. When no
 * case matches, the engine's own text is answered unchanged. missingName pulls a table or column
 * name out of the engine's message for the generic case. When a German text replaces the engine's,
 * the engine's text is written to the warning log.
 */
#include "platform/db/enginemessage.h"

#include "common/messages.h"

#include <QDebug>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// The name after "no such table:" / "no such column:" / "has no column named".
QString missingName(const QString &text)
{
    // Matches both "no such table: t" and "table x has no column named c". The colon is optional,
    // and the first run of non-space characters after it is the name, so "no such column: a.b"
    // captures "a.b". The pattern is static, so it is compiled once.
    static const QRegularExpression re(QStringLiteral("(?:no such (?:table|column)|has no column named):?\\s*(\\S+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString EngineMessage(int code, const QString &engineText, const QString &file)
{
    // Two forms of the same phrase: the lower-case one sits inside a sentence and the capitalised
    // one starts it. MessagePath shapes the file name shown.
    const QString where = file.isEmpty() ? QStringLiteral("der Datenbank")
                                         : QStringLiteral("der Datenbank \"%1\"").arg(MessagePath(file));
    const QString Where = file.isEmpty() ? QStringLiteral("Die Datenbank")
                                         : QStringLiteral("Die Datenbank \"%1\"").arg(MessagePath(file));
    QString text;
    // Extended result codes keep the primary code in their low eight bits, so an extended busy or
    // I/O code still lands in its primary case below.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = Where + QStringLiteral(" ist beschädigt oder unvollständig. Stellen Sie die letzte Sicherung "
                                      "aus dem Ordner \"backup\" neben der Datei wieder her.");
        break;
    case SQLITE_READONLY:
        text = Where + QStringLiteral(" ist schreibgeschützt; Änderungen können nicht gespeichert werden. "
                                      "Geben Sie der Datei und ihrem Ordner Schreibrechte und starten Sie das Programm neu.");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("Der Datenträger %1 ist voll; die Änderung wurde nicht gespeichert. "
                              "Schaffen Sie Platz und speichern Sie erneut.")
                   .arg(where);
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = Where + QStringLiteral(" wird gerade von einem anderen Programm benutzt. "
                                      "Versuchen Sie es gleich noch einmal oder schließen Sie das andere Programm.");
        break;
    case SQLITE_IOERR:
        text = Where + QStringLiteral(" kann nicht gelesen oder geschrieben werden (Fehler des Datenträgers). "
                                      "Prüfen Sie den Datenträger und versuchen Sie es erneut.");
        break;
    case SQLITE_CANTOPEN:
        text = Where + QStringLiteral(" kann nicht geöffnet werden. Prüfen Sie, ob es die Datei und ihren "
                                      "Ordner gibt und ob Sie sie lesen dürfen.");
        break;
    case SQLITE_CONSTRAINT:
        // The full extended code is compared here, not the masked one. A NOT NULL or CHECK failure
        // matches none of the tests and keeps the engine's text.
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE
            || engineText.contains(QLatin1String("UNIQUE constraint failed")))
            text = QStringLiteral("In %1 gibt es bereits einen Eintrag mit diesem Schlüssel. "
                                  "Wählen Sie einen anderen Wert.")
                       .arg(where);
        break;
    case SQLITE_ERROR:
        // Only a generic error that names a missing table or column is translated; a syntax error,
        // for instance, keeps the engine's text.
        if (const QString name = missingName(engineText); !name.isEmpty()) {
            const bool table = engineText.contains(QLatin1String("no such table"));
            text = QStringLiteral("In %1 fehlt %2 \"%3\". Die Datei stammt vielleicht aus einer anderen "
                                  "Programmversion; öffnen Sie sie mit dem Programm, das sie angelegt hat, "
                                  "oder stellen Sie eine Sicherung wieder her.")
                       .arg(where, table ? QStringLiteral("die Tabelle") : QStringLiteral("die Spalte"), name);
        }
        break;
    default:
        break;
    }
    // An empty text means no case applied, which includes constraint and generic errors that none
    // of the checks matched.
    if (text.isEmpty())
        return engineText;
    if (!engineText.isEmpty())
        qWarning("%s", qUtf8Printable(QStringLiteral("Datenbank: ") + engineText));
    return text;
}
