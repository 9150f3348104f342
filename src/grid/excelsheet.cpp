/*
 * Writes the records of a dataset to an xlsx sheet with libxlsxwriter. ExcelColumns turns a field
 * list into column descriptions: heading, width and how each value is written. The
 * ExcelSheetWriter constructor opens the workbook, sets the column widths and writes the headings
 * into row 0. Each writeRecord call fills the next row from the fields' current values, and finish
 * saves the file. The writer counts cut texts and left-out records for ExcelCutMessage, and a
 * writer destroyed before finish removes its file.
 */
#include "grid/excelsheet.h"

#include "common/messages.h"
#include "platform/db/dataset.h"
#include "platform/error.h"
#include "toolkit/fieldlist.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

// The sheet's limits; longer texts are cut, rows beyond the last are left out.
constexpr int MaxText = ExcelSheetWriter::CellChars;

// Only C0 controls count: below 0x20, with tab, LF and CR allowed. Characters from 0x20 up pass
// through unchanged.
bool isBadControl(char16_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// UTF-8 that the sheet's XML can hold: control characters other than tab and line ends go.
// Most texts have none, so they are converted without a copy.
QByteArray cellText(const QString &text, qint64 *cut = nullptr)
{
    // The length is measured in QString units, and *cut grows by one per text, however much of it
    // is lost.
    const bool tooLong = text.size() > MaxText;
    if (tooLong && cut)
        ++*cut;
    const bool bad = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isBadControl(c.unicode()); });
    if (!tooLong && !bad)
        return text.toUtf8();
    // A cut text is trimmed first, so only the part kept is scanned again. Each bad control
    // becomes a space rather than being dropped, which keeps the text's length.
    QString t = tooLong ? text.left(MaxText) : text;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (isBadControl(t.at(i).unicode()))
            t[i] = QLatin1Char(' ');
    return t.toUtf8();
}

// "mm-dd-yyyy" without a format parser per cell.
void dateText(const QDate &d, char (&out)[16])
{
    // The month comes first. Each part is zero-padded, so the result always fits in 16 bytes.
    std::snprintf(out, sizeof out, "%02d-%02d-%04d", d.month(), d.day(), d.year());
}

QString errorText(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

} // namespace

// Each item of the expanded field list becomes one column in list order. A field that is not
// Visible gets no column.
std::vector<ExcelColumn> ExcelColumns(DataSet *ds, const QString &fieldList)
{
    QStringList items;
    ExpandFieldList(ds, items, fieldList);
    std::vector<ExcelColumn> columns;
    for (const QString &item : items) {
        // An item with "->" supplies its own heading. Otherwise the DisplayLabel is used, or the
        // field name when that label is empty.
        const bool withHeading = item.contains(QLatin1String("->"));
        const Field *f = ds->FieldByName(ItemFieldName(item));   // throws for a missing field
        if (!f->Visible)
            continue;
        ExcelColumn c;
        c.field = f;
        c.heading = withHeading ? ItemHeading(item) : (f->DisplayLabel.isEmpty() ? f->FieldName() : f->DisplayLabel);
        c.width = f->DisplayWidth > 50 ? 50 : f->DisplayWidth + 2;
        const FieldType t = f->DataType();
        // The string and memo test comes before the blob test, so a type that both accept is
        // written as text. Blob columns stay empty, and any type not listed falls back to text.
        if (t == ftDate || t == ftDateTime || t == ftTimeStamp)
            c.kind = ExcelColumn::Date;
        else if (IsStringType(t) || IsMemoType(t))
            c.kind = ExcelColumn::Text;
        else if (IsBlobType(t))
            c.kind = ExcelColumn::Empty;
        else if (t == ftFloat || t == ftCurrency || t == ftBCD)
            c.kind = ExcelColumn::Float;
        else if (IsIntegerType(t) || t == ftAutoInc || t == ftLargeint)
            c.kind = ExcelColumn::Integer;
        else if (t == ftBoolean)
            c.kind = ExcelColumn::Boolean;
        else
            c.kind = ExcelColumn::Text;
        // Only float and date headings are right-aligned; integer columns keep the plain bold
        // heading.
        c.alignRight = t == ftFloat || t == ftDate || t == ftDateTime || t == ftTimeStamp;
        columns.push_back(c);
    }
    return columns;
}

struct ExcelSheetWriter::Impl
{
    QString fileName;
    std::vector<ExcelColumn> columns;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *cell = nullptr;
    // Row 0 holds the headings, so records start at row 1. With maxRows 3, two records are written
    // and the third is counted in leftOut.
    lxw_row_t row = 1;
    lxw_row_t maxRows = ExcelSheetWriter::SheetRows;
    qint64 cutTexts = 0;
    qint64 leftOut = 0;
};

ExcelSheetWriter::ExcelSheetWriter(const QString &fileName, const std::vector<ExcelColumn> &columns, int maxRows)
    : d(std::make_unique<Impl>())
{
    d->fileName = fileName;
    // maxRows is kept between 1 and SheetRows. A value of 1 leaves room for the headings only.
    d->maxRows = lxw_row_t(std::clamp(maxRows, 1, SheetRows));
    d->columns = columns;
    const QByteArray name = QFile::encodeName(fileName);
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options = {};
    // In constant memory mode, rows are flushed as they are written and must come in row order.
    // This is why the headings are written here, before any record, and why d->row only ever
    // grows.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmp.constData());
    d->book = workbook_new_opt(name.constData(), &options);
    // A failed start removes whatever may already lie under the name and reports the path.
    if (!d->book) {
        QFile::remove(fileName);
        throw DbError(QStringLiteral("Die Tabelle kann nicht angelegt werden: ") + MessagePath(fileName));
    }
    d->sheet = workbook_add_worksheet(d->book, "Table");

    auto font = [this](lxw_format *f) {
        format_set_font_name(f, "Arial");
        format_set_font_size(f, 10);
        return f;
    };
    d->cell = font(workbook_add_format(d->book));
    lxw_format *head = font(workbook_add_format(d->book));
    format_set_bold(head);
    lxw_format *headRight = font(workbook_add_format(d->book));
    format_set_bold(headRight);
    format_set_align(headRight, LXW_ALIGN_RIGHT);

    // The cell format set for each whole column gives empty cells the same font.
    for (size_t i = 0; i < d->columns.size(); ++i) {
        const ExcelColumn &c = d->columns[i];
        const auto col = lxw_col_t(i);
        worksheet_set_column(d->sheet, col, col, c.width, d->cell);
    }
    for (size_t i = 0; i < d->columns.size(); ++i) {
        const ExcelColumn &c = d->columns[i];
        worksheet_write_string(d->sheet, 0, lxw_col_t(i), cellText(c.heading).constData(), c.alignRight ? headRight : head);
    }
}

ExcelSheetWriter::~ExcelSheetWriter()
{
    if (d->book)
        discard();
}

void ExcelSheetWriter::writeRecord()
{
    // Records past the limit are only counted, so the caller can go on calling writeRecord for
    // every record.
    if (d->row >= d->maxRows) {
        ++d->leftOut;
        return;
    }
    lxw_worksheet *ws = d->sheet;
    const lxw_row_t r = d->row++;
    for (size_t i = 0; i < d->columns.size(); ++i) {
        const ExcelColumn &c = d->columns[i];
        const auto col = lxw_col_t(i);
        // A null value leaves its cell empty, whatever the column's kind.
        if (c.kind == ExcelColumn::Empty || c.field->IsNull())
            continue;
        switch (c.kind) {
        case ExcelColumn::Date: {
            char text[16];
            dateText(c.field->AsDateTime().date(), text);
            worksheet_write_string(ws, r, col, text, d->cell);
            break;
        }
        case ExcelColumn::Integer:
            worksheet_write_number(ws, r, col, double(c.field->AsLargeInt()), d->cell);
            break;
        case ExcelColumn::Float:
            worksheet_write_number(ws, r, col, c.field->AsFloat(), d->cell);
            break;
        case ExcelColumn::Boolean:
            worksheet_write_boolean(ws, r, col, c.field->AsBoolean(), d->cell);
            break;
        case ExcelColumn::Text:
            worksheet_write_string(ws, r, col, cellText(c.field->AsString(), &d->cutTexts).constData(), d->cell);
            break;
        case ExcelColumn::Empty:
            break;
        }
    }
}

qint64 ExcelSheetWriter::cutTexts() const
{
    return d->cutTexts;
}

qint64 ExcelSheetWriter::recordsLeftOut() const
{
    return d->leftOut;
}

void ExcelSheetWriter::finish()
{
    lxw_workbook *book = d->book;
    // book is cleared before closing, so a failing close followed by the destructor never closes
    // the workbook twice.
    d->book = nullptr;
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR) {
        QFile::remove(d->fileName);
        throw DbError(QStringLiteral("Die Tabelle kann nicht geschrieben werden: ") + MessagePath(d->fileName) + QStringLiteral(" (")
                      + errorText(e) + QLatin1Char(')'));
    }
}

// Closes an unfinished workbook and removes the file in every case, including after a failed
// finish.
void ExcelSheetWriter::discard()
{
    if (d->book) {
        workbook_close(d->book);
        d->book = nullptr;
    }
    QFile::remove(d->fileName);
}

// Returns an empty text when nothing was lost, so callers can show the result only when it is
// non-empty. A count of exactly 1 uses the singular wording.
QString ExcelCutMessage(qint64 cutTexts, qint64 recordsLeftOut)
{
    if (cutTexts <= 0 && recordsLeftOut <= 0)
        return QString();
    const QLocale loc;   // the system's grouping, as every number the program shows
    QString text = QStringLiteral("Die Tabelle enthält nicht alles:");
    if (recordsLeftOut > 0)
        text += QStringLiteral("/n") + (recordsLeftOut == 1 ? QStringLiteral("1 Datensatz fehlt")
                                                             : loc.toString(recordsLeftOut) + QStringLiteral(" Datensätze fehlen"))
                + QStringLiteral(" (ein Tabellenblatt fasst höchstens ") + loc.toString(ExcelSheetWriter::SheetRows)
                + QStringLiteral(" Zeilen).");
    if (cutTexts > 0)
        text += QStringLiteral("/n") + (cutTexts == 1 ? QStringLiteral("1 Text ist") : loc.toString(cutTexts) + QStringLiteral(" Texte sind"))
                + QStringLiteral(" nach ") + loc.toString(ExcelSheetWriter::CellChars)
                + QStringLiteral(" Zeichen abgeschnitten (mehr fasst eine Zelle nicht).");
    return text;
}
