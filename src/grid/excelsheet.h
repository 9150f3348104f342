#pragma once
// The spreadsheet the data tools hand to the desktop's spreadsheet program: one worksheet
// "Table", bold headings in row 1, a column per visible field (width from the field's display
// width, Arial 10, float and date headings right-aligned), one row per record: texts stay
// texts, dates are "mm-dd-yyyy" texts, blobs stay empty. Written as .xlsx in the writer's
// constant-memory mode, so memory does not grow with the rows.

#include <QString>
#include <memory>
#include <vector>

class DataSet;
class Field;

struct ExcelColumn
{
    enum Kind { Text, Integer, Float, Boolean, Date, Empty };
    const Field *field = nullptr;
    QString heading;
    double width = 0;
    bool alignRight = false;
    Kind kind = Text;
};

// The columns of a field list's visible fields; a field the dataset lacks throws its DbError.
std::vector<ExcelColumn> ExcelColumns(DataSet *ds, const QString &fieldList);

class ExcelSheetWriter
{
public:
    // What one sheet holds: rows including the heading, characters of one cell.
    static constexpr int SheetRows = 1048576;
    static constexpr int CellChars = 32767;

    // Throws DbError when the workbook cannot be started. Records beyond maxRows - 1 are left
    // out (a smaller limit than the sheet's serves tests).
    ExcelSheetWriter(const QString &fileName, const std::vector<ExcelColumn> &columns, int maxRows = SheetRows);
    ~ExcelSheetWriter();   // an unfinished workbook is discarded
    ExcelSheetWriter(const ExcelSheetWriter &) = delete;
    ExcelSheetWriter &operator=(const ExcelSheetWriter &) = delete;

    // Writes the current record of the columns' dataset as the next row.
    void writeRecord();
    // What did not fit: texts cut to CellChars, records left out past the last row.
    qint64 cutTexts() const;
    qint64 recordsLeftOut() const;
    // Finishes the file; throws DbError when it cannot be written.
    void finish();
    // Drops what was written and removes the file.
    void discard();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The German note of what the sheet could not hold; empty when it holds everything.
QString ExcelCutMessage(qint64 cutTexts, qint64 recordsLeftOut);
