#pragma once
// The search window over one dataset: a quick search over several fields, named quick filters,
// an extended search of three field / comparison / value rows and a result grid. Mode "loc"
// filters the loaded rows; mode "sql" hands the finished condition to the caller's setFilter
// hook, which re-queries the database. Used modally (exec) or embedded in a host panel.

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class DataSet;
class TDBFrame;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class QPushButton;

class TdbSearchForm;

using SearchActHook = void (*)(TdbSearchForm *window, const QString &event);
using SearchFilterHook = QString (*)(TdbSearchForm *window, const QString &condition);

// The default setFilter hook: the condition with every "*" turned into "%".
QString DefaultSearchFilter(TdbSearchForm *window, const QString &condition);

// Moves the combo box's text to the top of its items (inserting it when new) and cuts the
// items to max; the box keeps its text. Nothing happens for an empty text.
void UpdateSearchHistory(QComboBox *box, int max);

class TdbSearchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TdbSearchForm(QWidget *parent = nullptr);
    ~TdbSearchForm() override;

    static constexpr int HistoryMax = 20;      // quick search history after a filter
    static constexpr int LocalHistoryMax = 10; // after a local search, and for the value rows

    void Init(const QString &spec);
    void setDb(DataSet *dataSet, const QString &fieldList);
    void setFunc(const QString &spec);
    QString setFields(const QString &fieldList, const QString &typeLetters);
    void QFilterAdd(const QString &name, const QString &condition);
    // Moves the button onto the toolbar; with images, its picture (by its "ImageIndex"
    // property) is copied to the end of Images and the button points at the copy.
    void AddButton(QToolButton *button, const QList<QIcon> *images = nullptr);
    // Modal use; a window embedded in a host is released first. 1 (true) exactly when res is
    // "ok", else 0.
    int exec() override;

    // The frame's read-only switch ("r" / "w" in the command spec).
    void setReadOnly(bool on);
    bool readOnly() const { return m_readOnly; }
    bool embedded() const;

    // Button actions, as the controls run them.
    void localSearch();
    void quickFilter();
    void extendedFilter();
    void filterOff();
    void showFilterExt(bool on);
    void okClick();
    void cancelClick();
    // Runs the frame's navigator command "sort".
    void sortClick();

    DataSet *dataSet = nullptr;   // the dataset searched and shown (set by setDb)
    QString Name;
    QString SQLDialect;
    QString SearFields;
    QString TagX;
    QString Filter;
    QString SearchStr;
    QStringList QFilter;
    QString res;
    SearchActHook act = nullptr;
    SearchFilterHook setFilter = nullptr;
    // The last search in words ("„abc“ in Titel, Suchbegriffe", "Titel = abc oder Id >= 5"),
    // never the condition's own syntax: what lFilter shows, and what a caller labels the
    // results with when it takes them over (event "ok").
    QString FilterCaption;
    // The caption a field is shown with: its column heading ("Title->Titel" in the field list of
    // setDb), else its display label.
    QString fieldCaption(const QString &fieldName) const;
    // The command text last handed on to the grid frame's navigator bar (by a "nav" token
    // or the reset).
    QString NaviSpec;
    QList<QIcon> Images;   // the window's own pictures; AddButton appends to it

    QWidget *ToolBar = nullptr;   // a row sized to its contents
    QLabel *lSearch = nullptr;
    QComboBox *eSearch = nullptr;
    QComboBox *sQFilter = nullptr;
    QToolButton *btSearch = nullptr, *btFilter = nullptr, *btFilterDel = nullptr, *btShowFilterExt = nullptr,
                *btSort = nullptr, *btExec = nullptr, *btCancel = nullptr, *btOk = nullptr, *btClose = nullptr;
    QWidget *pSearchExt = nullptr;
    QComboBox *eField[3] = {};
    QComboBox *eComp[3] = {};
    QComboBox *eVal[3] = {};
    QComboBox *eAndOr2 = nullptr, *eAndOr3 = nullptr;
    QPushButton *btFilterExt = nullptr;
    QLabel *lFilter = nullptr;
    // The result grid with its navigator bar.
    TDBFrame *DBFrame = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void formShow();
    void formClose();
    // Steps shared by the quick and the extended search: quick filter, filtering off, the
    // condition shown, the hook, the filter applied.
    void applyCondition(QString condition, QString caption);
    // Double-click or Return on a hit of the read-only grid: what "Ok" does.
    void takeHit();
    QString chosenQuickFilter() const;
    void setShown(QWidget *w, bool on);
    void setNaviFunc(const QString &spec);
    QString layoutName() const;

    bool m_readOnly = true;
    bool m_showing = false;
};

extern TdbSearchForm *dbSearchForm;
