#pragma once
// The editor's text control: a bound rich edit that inserts what is dropped or pasted instead of
// replacing the text with it. Files become their content, a picture or a link (the window
// decides, see filesDropped); pictures on the clipboard are inserted; copied text carries RTF, so
// its pictures arrive in another entry as they were.

#include "platform/dbwidgets/dbrichedit.h"

#include <QStringList>

class BodyEdit : public DBRichEdit
{
    Q_OBJECT
public:
    using DBRichEdit::DBRichEdit;

Q_SIGNALS:
    // Local files were dropped or pasted; the text cursor stands where they go.
    void filesDropped(const QStringList &files);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
};

// Local files named by dropped or pasted data.
QStringList LocalFiles(const QMimeData *mime);
