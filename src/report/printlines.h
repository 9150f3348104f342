#pragma once
// A list of text lines printed as a plain text document, with an optional heading repeated on
// every page: what a line printer's text device does, on the system's printer.

#include <QDateTime>
#include <QString>
#include <QStringList>

class QFont;
class QPrinter;

// heading: "#d" and "#t" become today's date and the time (short formats), "#p" the page
// number. font: "A" Arial, "C" Courier New, "T" Times (any case), another text a font name,
// empty the printer's own font. indent: blanks before every line. width: length of the
// heading's underline; above 0 every 70 lines start a new sheet under the heading again.
// Shows "Druck beendet" afterwards; false (with the error shown) when the printer failed.
bool PrintLines(const QStringList &lines, const QString &heading, const QString &font, int indent, int width);
// The same on a given printer (a PDF file in tests); asks for no printer.
bool PrintLines(QPrinter &printer, const QStringList &lines, const QString &heading, const QString &font, int indent,
                int width);

// What goes to the text device: printed lines, and "\f" where a new sheet starts.
QStringList PrintLinesText(const QStringList &lines, const QString &heading, int indent, int width,
                           const QDateTime &now = QDateTime::currentDateTime());
// The font a font code stands for; empty for none.
QString PrintFontName(const QString &font);
// The printer font for a (non-empty) font code: that face at 9 points, fixed pitch, or the
// installed face standing in for it.
QFont PrintFont(const QString &font);
