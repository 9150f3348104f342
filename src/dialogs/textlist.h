#pragma once
// The small modal dialog "Text" around a text list frame: edits a string list handed in or a
// text file.

#include <QDialog>
#include <QStringList>

class TfTextList;

class TTextList : public QDialog
{
    Q_OBJECT
public:
    explicit TTextList(QWidget *parent = nullptr);

    // Edits a copy of the lines; true (and the list takes the edited lines) when they differ.
    bool exec(QStringList &list);
    // Edits a text file (found with ResolvePath); saved when the dialog closes. A file that
    // exists but cannot be read is not opened (the user is told) and never written: no lines.
    QStringList exec(const QString &fileName);
    // Edits the lines and saves them to a file when the dialog closes.
    QStringList exec(const QStringList &list, const QString &fileName);
    using QDialog::exec;

    QString Text() const;

    TfTextList *fTL = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void prepare(const QString &fileName);
    void runModal();
    QStringList finish(const QString &fileName);
};

extern TTextList *TextList;
