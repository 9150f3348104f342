#pragma once
// The grid window: a grid frame filling a window, with a choice bar above it while the user
// picks a record. Browses or edits a dataset (modal or not), chooses a record with OK, or
// chooses one into a data-bound edit field of the calling window.

#include <QDialog>
#include <QString>

class DataSet;
class DBEdit;
class QPushButton;
class QWidget;
class TDBFrame;

class TDBForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDBForm(QWidget *parent = nullptr);

    QString LoadPosVers;   // remembers the columns for one opening when set before it
    QString Filter;        // base filter for the next showing
    QString SearchStr;     // "Field=value": the record to stand on at the next showing

    QWidget *pWahl;
    QPushButton *btOk;
    QPushButton *btCancel;
    QPushButton *btSel;
    TDBFrame *DBFrame;

    void exec(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly);
    void execModal(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly);
    bool select(const QString &caption, DataSet *dataSet, const QString &fieldList);
    bool wahl(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly, const QString &key);
    bool DBedit(const QString &caption, DataSet *dataSet, const QString &fieldList, const QString &fieldName,
                DBEdit *edit, bool readOnly);

    DataSet *dataSet() const;
    // Closes the window unless its pending record cannot be posted (then the error is shown).
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void prepare(const QString &caption, DataSet *dataSet, const QString &fieldList, bool readOnly);
    void closeIfOpen();
    // Hands the text of an open cell editor to the dataset.
    void commitCellEditor();
    bool runChoice();
};

extern TDBForm *DBForm;
