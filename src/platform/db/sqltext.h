#pragma once
// Statement text handling for the embedded engine: the Access dialect the program speaks is
// rewritten into what SQLite understands. Pure text functions, so they are testable alone.

#include <QString>
#include <QStringList>

namespace SqlText {

// Bracketed names become double-quoted ones, #…# date literals become ISO text literals.
// String literals and comments are left alone. Throws DbError for a bad date literal.
QString TranslateAccess(const QString &sql);

// Splits at top-level ";" (not inside literals, quotes or parentheses); empty parts dropped.
QStringList SplitStatements(const QString &sql);

// Splits at top-level "," (for column lists).
QStringList SplitTopLevel(const QString &text, QChar separator = QLatin1Char(','));

// Removes the quotes of one identifier ("a""b" -> a"b, [x] -> x, `y` -> y).
QString Unquote(const QString &identifier);
QString Quote(const QString &identifier);   // "name" with inner quotes doubled

// The position just past the parenthesis that closes the one at open, or -1.
int MatchParen(const QString &text, int open);

// Maps the engine-map type names that SQLite would give the wrong affinity to (memo -> text,
// image -> blob, autoincrement -> counter) inside the column definitions of a create table statement.
QString MapColumnTypes(const QString &createTable);

// First keyword of a statement, lower-cased.
QString LeadingWord(const QString &sql);

} // namespace SqlText
