#pragma once
// Small text, number, date and byte helpers shared by every layer. They never throw and
// never trim or alter their inputs unless they say so. Positions are 1-based.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

// Searching and lists
bool InList(const QString &item, const QString &list, bool ignoreCase = false);
int PosNoCase(const QString &part, const QString &text);
int LastPosNoCase(const QString &part, const QString &text);
int PosNoCaseFrom(const QString &part, const QString &text, int skip);

// Replacing and trimming
QString ReplaceAll(const QString &text, const QString &oldPart, const QString &newPart,
                   bool ignoreCase = false);
void ReplaceAllIn(QString &text, const QString &oldPart, const QString &newPart,
                  bool ignoreCase = false);
QString RemoveAll(const QString &text, const QString &part);
QString StripEnds(const QString &text, const QString &part);
QString PadRight(const QString &text, int width, QChar fill = QLatin1Char(' '));

// Tokens
QString GuessDelimiter(const QString &line, const QString &candidates = QString());
void CutToken(QString &text, QString delimiter, QString &token);
QString CutToken(QString &text, const QString &delimiter);
QString TokenAt(const QString &text, const QString &delimiter, int n);
QString DropToken(const QString &text, const QString &delimiter, int n);

// Conversions
bool IsDigits(const QString &text);
QString IntToText(qint64 n);
int TextToInt(const QString &text);
double TextToFloat(const QString &text);
double TextToFloatLocal(const QString &text);
bool TextToBool(const QString &text);
QString BoolText(bool flag, const QString &pair = QString());
QDate TextToDate(const QString &text);          // null date = 0
QTime TextToTime(const QString &text);          // 00:00 = 0
QDateTime TextToDateTime(const QString &text);  // invalid = 0
QString VariantToText(const QVariant &value);   // dates with SystemDateFormat()
QString SystemDateFormat();                      // the short date format, four-digit year
// Two-digit years ("05.03.12", the locale's short form and the calendar's own) are read in a
// window: 00–49 are 2000–2049, 50–99 are 1950–1999. Qt itself puts every one into the 1900s;
// CenturyWindow corrects a date Qt read from a format with a two-digit year.
int FullYear(int twoDigitYear);
QDate CenturyWindow(const QDate &readAs19xx);
bool HasTwoDigitYear(const QString &format);
QString FloatToText(double value);              // shortest text, system decimal separator

// The classic date-time number: days since 30 December 1899, time of day as fraction.
double DateTimeToNumber(const QDateTime &value);
QDateTime NumberToDateTime(double value);

// Encodings and files
QString ConvertEntities(const QString &text, int mode);
QString BytesToHex(const QByteArray &bytes, int count = -1);
int HexToBytes(const QString &text, QByteArray &buffer);
QString DetectFileType(const QByteArray &firstBytes);
bool SaveTextToFile(const QByteArray &text, const QString &fileName, bool append);

// Text files as the program writes and reads them: UTF-8 without byte-order mark on write;
// on read a byte-order mark is honoured and bytes that are not UTF-8 are taken as Windows-1252.
QString DecodeText(const QByteArray &bytes);
QByteArray EncodeCp1252(const QString &text, bool *lossless = nullptr);
QString DecodeCp1252(const QByteArray &bytes);
