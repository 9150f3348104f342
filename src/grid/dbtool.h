#pragma once
// The data tools dialog: one modal dialog with many pages, each operation showing one of them
// (search and field filter together). The pages search, filter and sort a dataset, set or
// replace values, choose and pair fields, edit one memo, picture or blob field of the current
// record, show a generated document, edit an SQL text, and export and import records.
//
// The window is built in dbtool.cpp; the pages' work is split by kind over dbtool_*.cpp.
// Every question and file chooser goes through the dialog seam (common/ui.h).

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class DataSet;
class Picture;
class DataSource;
class DBMemo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QWidget;
class SqlConnection;

class TdbTool : public QDialog
{
    Q_OBJECT
public:
    explicit TdbTool(QWidget *parent = nullptr);
    ~TdbTool() override;

    // --- Public state: reset or set by the operations, never saved.
    bool Resu = false;        // outcome of the page last shown
    bool Ok = false;          // OK pressed on the memo, picture, blob or SQL page
    QString SQLDialect;       // dialect handed to FilterCondition by the filter page
    QString FilterOld;        // the dataset's filter before the filter page (empty when off)
    QString SortStr;          // order chosen on the sort page
    QString Fields;           // field of the search pages; pairing of selFields; list of Dok
    QString Field;            // field chosen by getField
    QString FileName;         // file loaded into or saved from a page, or given by the caller
    QString FileExt;          // extension or content type, without "."
    int Size = 0;             // content size in bytes (blob page)
    // When set, the SQL page offers "&Ausführen" and runs its text on this connection.
    SqlConnection *Connection = nullptr;

    DataSource *DBx;          // bound to the dataset of the last operation

    // --- Search, filter, sort and values.
    void Search(DataSet *ds, const QString &fieldList, const QString &field);
    // Search page with the field filter page beside it; true when a filter was set or removed.
    bool SearchFilter(DataSet *ds, const QString &fieldList, const QString &field);
    bool FieldFilter(DataSet *ds, const QString &fieldList, const QString &field);
    // True when a filter was set or removed; with apply the dataset's filter follows the page.
    bool Filter(DataSet *ds, const QString &fieldList, bool apply, const QString &dialect);
    // count 1 to 3 sort fields; true on OK with the order in SortStr.
    bool Sort(DataSet *ds, const QString &fieldList, int count);
    bool setValue(DataSet *ds, const QString &fieldList);
    bool chgValue(DataSet *ds, const QString &fieldList);

    // --- Field choice.
    // Pairs source columns with target fields; true on OK with the pairing in Fields (one
    // "source->target" entry per source column, empty when unpaired, joined with the source
    // names' delimiter). An empty target list takes all target fields.
    bool selFields(DataSet *source, DataSet *target, const QString &targetFields);
    bool selFields(const QString &sourceNames, DataSet *target, const QString &targetFields);
    // Ticking and ordering fields; true on OK with the ticked fields, comma-separated, in fields.
    bool selField(DataSet *ds, QString &fields);
    bool selField(const QString &names, QString &fields);
    // One field; true on OK with a field chosen (in Field).
    bool getField(DataSet *ds);
    bool getField(const QString &names);

    // --- Field editors on the current record (left editing for the caller to post).
    bool Memo(DataSet *ds, const QString &field, bool readOnly);
    bool Image(DataSet *ds, const QString &field, const QString &fileName);
    bool Blob(DataSet *ds, const QString &field, const QString &fileName);

    // --- Documents and SQL.
    // Kinds "l", "recdok", "rep", "csv", "htmltab", "err"; always false.
    bool Dok(DataSet *ds, const QString &kind, const QString &fieldList);
    bool Dok(const QStringList &lines);
    bool Dok(const QString &text);
    // True when a file was loaded into the page; the edited text is SQLText(), OK in Ok.
    bool SQL(const QString &text);
    QString SQLText() const;

    // --- Export and import.
    // Number of records written; 0 when cancelled.
    int DBExport(DataSet *ds, const QString &fieldList);
    void DBImport(DataSet *ds, const QString &fieldList);
    // Writes the records into a new .xlsx workbook and opens it with the desktop's spreadsheet
    // program. A missing field or a file that cannot be written throws DbError after the
    // dataset, its controls and its position are restored. False when cancelled or not open.
    bool ExportToExcel(DataSet *ds, const QString &fieldList);
    // The workbook of the last ExportToExcel (empty when none was written).
    QString ExcelFile;

    // The hidden error list shown by Dok kind "err".
    QStringList ErrorLines;
    // Lines of the document page as shown.
    QStringList DokLines() const;

    // --- Controls, named as the pages call them (tests drive them directly).
    QTabWidget *Pages;
    QWidget *tabSearch, *tabFieldFilter, *tabFilter, *tabSort, *tabSetValue, *tabChgValue,
        *tabSelFields, *tabSelField, *tabField, *tabDok, *tabSQL, *tabMemo, *tabImage, *tabBlob;
    // "Suchen"
    QComboBox *eSuchFeld, *eSuch;
    QCheckBox *eSuchGenau;
    QPushButton *btSuchen, *btVorher, *btNaechster;
    // "Feld filtern"
    QComboBox *edFField, *eVerg, *eFilter;
    QPushButton *btFFilterSet, *btFFilterAdd, *btFFilterOff;
    // "Filtern"
    QPlainTextEdit *FilterStr;
    QComboBox *edFeld1, *edFeld2, *edFeld3, *edVer1, *edVer2, *edVer3, *edWert1, *edWert2, *edWert3,
        *edAnd2, *edAnd3;
    QLabel *lFilterCount;   // records the preview's filter lets pass, recounted on every change
    QPushButton *btFilterSet, *btFilterOff;
    // "Sortieren"
    QComboBox *eSort1, *eSort2, *eSort3;
    QPushButton *btSort;
    // "Werte setzen"
    QComboBox *eFieldSetV, *eValueSetV;
    QPushButton *btSetV;
    // "Werte ersetzen"
    QComboBox *eFieldChgV, *eValueChgOld, *eValueChgNew;
    QRadioButton *eValueChgWhole, *eValueChgPart;   // the choice eValueChgOpt
    QPushButton *btChgV;
    // "Felder" (pairing)
    QListWidget *List1, *List2, *ListX;
    QStringList List3;
    QPushButton *btPair, *btUnpair, *btAuto, *btPairOk;
    // "Felder" (ticking)
    QListWidget *ListField;
    QPushButton *btAll, *btNone, *btUp, *btDown, *btSelFieldOk;
    // "Feld"
    QComboBox *edField;
    QPushButton *btFieldOk;
    // "Memo"
    DBMemo *dbMemo;
    QPushButton *btMemoPrint, *btMemoLoad, *btMemoDelete, *btMemoSave, *btMemoOk;
    // "Image"
    QScrollArea *scrImg;
    QLabel *Img, *lImgName;
    QCheckBox *edImgZoom, *edImgJpg;
    QPushButton *btImgLoad, *btImgDelete, *btImgSave, *btImgOk;
    // "Blob"
    QLabel *lBlobSize, *lBlobFileName, *lBlobTyp;
    QPushButton *btBlobLoad, *btBlobDelete, *btBlobSave, *btBlobOk;
    // "Dokument"
    QLineEdit *eDokTit;
    QListWidget *lDok;
    QPushButton *btDokPrint, *btDokCopy, *btDokSave;
    // "SQL"
    QPlainTextEdit *mSQL;
    QPushButton *btSqlLoad, *btSqlSave, *btSqlRun, *btSqlOk;

    // The wait window of ExportToExcel while it runs (else null).
    QProgressDialog *ExcelWait = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSearchPages();
    void buildFilterPage();
    void buildValuePages();
    void buildFieldPages();
    void buildEditorPages();
    void buildDocumentPages();

    // Page mechanics shared by every operation.
    void showPage(QWidget *page, bool sizeable = false, QWidget *second = nullptr);
    int runPage();
    // The visible default button of the page shown, nullptr on a page without one.
    QPushButton *pageDefaultButton() const;
    void fillFieldBox(QComboBox *box, const QString &fieldList, const QString &kinds);
    void bind(DataSet *ds);
    DataSet *data() const;

    // Button handlers.
    void doSearch(int direction);
    void doFieldFilter(const QString &prefix);
    void rebuildPreview();
    void doFilterSet();
    void doFilterOff();
    void doSetValue();
    void doChgValue();
    void doPair();
    void doUnpair();
    void doAutoPair();
    void moveFieldItem(int step);
    void memoPrint();
    void memoLoad();
    void clearBlobField();
    void memoSave();
    void imageLoad();
    void imageDelete();
    void imageSave();
    void imageZoom();
    void refreshBlobLabels();
    void blobLoad();
    void blobSave();
    void dokFill(const QString &kind);
    void dokPrint();
    void dokCopy();
    void dokSave();
    void sqlLoad();
    void sqlSave();
    void sqlRun();
    void showPicture();

    std::unique_ptr<Picture> m_picture;
    QString m_preview;        // the filter page's text, lines joined with CR LF
    QString m_fieldx;         // the field the editor pages work on
    bool m_closedByOk = false;
};

// The one instance, made at start-up.
extern TdbTool *dbTool;
