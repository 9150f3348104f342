#pragma once
// Finding and replacing text in the editor: the search functions, and the non-modal find and
// replace dialogs that drive them.

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextCursor;
class QTextDocument;
class QTextEdit;

struct FindOptions
{
    bool matchCase = false;
    bool wholeWord = false;
    bool backward = false;
};

// Searches from the cursor's selection (after it, or before it when backward) and selects the
// hit in cursor. Without a hit the cursor stays and the answer is false.
bool FindNext(QTextCursor &cursor, const QString &text, const FindOptions &options);
// When the selection is text (as the options compare), replaces it; then finds the next hit.
// Answers whether another hit was found.
bool ReplaceNext(QTextCursor &cursor, const QString &text, const QString &replacement,
                 const FindOptions &options);
// Replaces every hit in the document as one undo step; answers the count.
int ReplaceEvery(QTextDocument *doc, const QString &text, const QString &replacement,
                 const FindOptions &options);

// The message shown when the text is not found.
QString TextNotFoundMessage(const QString &text);

class FindReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    // replace: the replace dialog ("Ersetzen"), else the find dialog ("Suchen").
    FindReplaceDialog(QTextEdit *editor, bool replace, QWidget *parent = nullptr);

    QLineEdit *findEdit() const { return m_find; }
    QLineEdit *replaceEdit() const { return m_replace; }
    QCheckBox *matchCaseBox() const { return m_case; }
    QCheckBox *wholeWordBox() const { return m_word; }
    QRadioButton *upButton() const { return m_up; }
    QPushButton *findNextButton() const { return m_next; }
    QPushButton *replaceButton() const { return m_replaceOne; }
    QPushButton *replaceAllButton() const { return m_replaceAll; }

    // Starts with the editor's selected text, when it is one line.
    void prepare();

    void findNext();
    void replaceOne();
    void replaceAll();

private:
    FindOptions options() const;
    void updateButtons();

    QPointer<QTextEdit> m_editor;
    QLineEdit *m_find;
    QLineEdit *m_replace = nullptr;
    QCheckBox *m_case;
    QCheckBox *m_word;
    QRadioButton *m_up;
    QRadioButton *m_down;
    QPushButton *m_next;
    QPushButton *m_replaceOne = nullptr;
    QPushButton *m_replaceAll = nullptr;
};
