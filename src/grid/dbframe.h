#pragma once
// The grid frame: a navigator bar above a data grid, optional panels on the four sides for
// the owner's controls, a memo panel below the grid and a popup menu of cell commands. It
// builds the grid's columns from a field list and keeps column layouts in the settings.

#include <QFrame>
#include <QString>

class DataSet;
class DataSource;
class DBGrid;
class DBMemo;
class Field;
class QAction;
class QLabel;
class QMenu;
class QWidget;
class TDBNavi;
class PanelSplitter;

// The field the popup commands act on, shared by every frame of the process (name only: the
// frame resolves it against its own dataset).
QString &PopupField();
// Background of records 1, 3, 5, ... as a colour number 0x00BBGGRR; 0 is off.
int &AlternateRowColor();

class TDBFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TDBFrame(QWidget *parent = nullptr);

    QWidget *PanelTop;
    TDBNavi *DBNavi;
    QWidget *pDetail;
    QWidget *PanelLeft;
    PanelSplitter *SplitterLeft;
    QWidget *PanelRight;
    PanelSplitter *SplitterRight;
    DBGrid *Grid;   // the grid (the component the owner knows as DBGrid)
    QWidget *MemoPanel;
    PanelSplitter *Splitter1;
    DBMemo *Memo;
    QWidget *PanelBottom;
    QMenu *mPop;
    QAction *mnSetBook, *mnGoBook, *mCopy, *mInsert, *mnFilter, *mnFilVal, *mnFilNoVal, *mnFilterDel;
    QAction *mFilter, *mMemo, *mImage, *mBlob;

    void exec(const QString &fieldList);
    void exec(DataSource *source, const QString &fieldList);
    void exec(DataSet *dataSet, const QString &fieldList);
    void setFields(const QString &layout);
    void setMaxWidth(int width);
    void setTitle(const QString &text);
    void ShowPanel(const QString &letters, int size, QWidget *control);
    void CloseMemo();
    void SavePos(const QString &suffix);
    void LoadPos(const QString &suffix);
    void ReadOnly(bool flag);
    void GridMut(bool flag);

    DataSet *dataSet() const;
    // The column layout text of the grid as it is now: "Name:width,...".
    QString layoutText() const;
    QLabel *titleLabel() const { return m_title; }
    // Opens the popup as a right-click at a grid position does.
    void popupAt(const QPoint &gridPos);
    // Shows or hides the popup's items for the current cell (what the popup does as it opens).
    bool preparePopup();

private:
    void titleClick(const QString &fieldName);
    void cellDoubleClick();
    Field *popupFieldObject() const;
    void filterByValue(const QString &op);
    void fieldFilter();
    void openMemo();
    void openImage();
    void openBlob();
    void copyValue();
    void insertText();
    QString valueName(const QString &suffix) const;

    QLabel *m_title;
    QLabel *m_memoEnd;
    QLabel *m_memoStrip;
    bool m_autoPopup = true;
};
