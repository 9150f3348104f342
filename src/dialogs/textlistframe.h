#pragma once
// A reusable frame for editing a list of text lines, optionally "entry", delimiter, "value":
// an entry box (and a value box), a row of commands and a list that reorders by dragging.

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

// A text without its trailing blanks and line breaks.
QString StripTrailingBreaks(const QString &text);

class TfTextList : public QWidget
{
    Q_OBJECT
public:
    explicit TfTextList(QWidget *parent = nullptr);

    bool geaendert = false;   // changed since loaded or saved
    bool gesichert = false;   // saved to a file at least once
    QString delem;            // between entry and value; "=" from the first resize when empty

    // The lines joined with line breaks, trailing blanks and line breaks removed.
    QString Text() const;
    void setText(const QString &text);
    QStringList lines() const;
    void setLines(const QStringList &lines);
    // Shows or hides "Neu", "Öffnen" and "Speichern".
    void setShowDialog(bool show);
    // Shows or hides the value box and its label.
    void setValueVisible(bool show);

    // The commands of the buttons.
    void insertLine();
    void changeLine();
    void deleteLine();
    void sortLines();
    void newList();
    void moveUp();
    void moveDown();
    void openFile();
    void saveFile();
    // Reads a text file into the list; false (list unchanged, the reason in error) when it
    // cannot be read.
    bool loadFromFile(const QString &fileName, QString *error = nullptr);
    // Writes the list to a file; false after showing "Datei kann nicht gesichert werden!".
    bool saveToFile(const QString &fileName);
    // Moves the line at index from to where pos points in the list (a drop).
    void dropLine(int from, const QPoint &pos);

    QLabel *lText = nullptr;
    QLineEdit *eText = nullptr;
    QLabel *lValue = nullptr;
    QLineEdit *eValue = nullptr;
    QToolButton *btNew = nullptr, *btOpen = nullptr, *btSave = nullptr, *btInsert = nullptr, *btChg = nullptr,
                *btDelete = nullptr, *btSort = nullptr, *btUp = nullptr, *btDown = nullptr, *btClose = nullptr;
    QListWidget *Liste = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString builtLine() const;
    int selectedRow() const;
    void select(int row);
    void lineClicked();
    void layoutBoxes();

    QWidget *m_top = nullptr;
};
