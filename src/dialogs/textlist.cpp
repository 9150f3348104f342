/*
 * Wraps the list frame in a modal dialog whose close button accepts it, and offers three ways to
 * edit: a list in place, a text file, or a list that is then saved to a file. Every entry point
 * runs prepare, which hides the frame's Neu, Öffnen and Speichern buttons and clears its change
 * flag, and then runModal. The file variants end in finish, which writes the lines only when a
 * file name is given.
 */
#include "dialogs/textlist.h"

#include "common/embed.h"
#include "common/messages.h"
#include "common/program.h"
#include "dialogs/textlistframe.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

TTextList *TextList = nullptr;

TTextList::TTextList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TextList"));
    setWindowTitle(QStringLiteral("Text"));
    resize(303, 201);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    fTL = new TfTextList(this);
    fTL->setObjectName(QStringLiteral("fTL"));
    l->addWidget(fTL);
    fTL->btClose->show();
    connect(fTL->btClose, &QToolButton::clicked, this, &QDialog::accept);
}

QString TTextList::Text() const
{
    return fTL->Text();
}

void TTextList::showEvent(QShowEvent *event)
{
    // Each showing starts with an empty entry box.
    fTL->eText->clear();
    QDialog::showEvent(event);
}

void TTextList::prepare(const QString &fileName)
{
    fTL->setShowDialog(false);
    fTL->geaendert = false;
    setWindowTitle(fileName.isEmpty() ? QStringLiteral("Text") : QFileInfo(fileName).fileName());
}

void TTextList::runModal()
{
    CentreOnMain(this);
    QDialog::exec();
}

QStringList TTextList::finish(const QString &fileName)
{
    // The lines are returned whether or not the save succeeded; only a successful save clears the
    // change flag.
    if (!fileName.isEmpty() && fTL->saveToFile(ResolvePath(fileName)))
        fTL->geaendert = false;
    return fTL->lines();
}

bool TTextList::exec(QStringList &list)
{
    prepare(QString());
    fTL->setLines(list);
    runModal();
    // Trailing blanks and line breaks are ignored here: an original ["a"] edited to ["a", ""]
    // joins to "a" both ways, so false is returned and list keeps ["a"].
    if (StripTrailingBreaks(fTL->Text()) == StripTrailingBreaks(list.join(QLatin1Char('\n'))))
        return false;
    list = fTL->lines();
    return true;
}

QStringList TTextList::exec(const QString &fileName)
{
    prepare(fileName);
    const QString full = ResolvePath(fileName);
    fTL->Liste->clear();
    QString error;
    if (!fileName.isEmpty() && QFileInfo::exists(full) && !fTL->loadFromFile(full, &error)) {
        // Editing would start from an empty list, and closing would save it over the file.
        ShowError(error + QStringLiteral("/nDie Liste wird nicht geöffnet, damit die Datei nicht überschrieben wird."));
        return {};
    }
    runModal();
    return finish(fileName);
}

QStringList TTextList::exec(const QStringList &list, const QString &fileName)
{
    prepare(fileName);
    fTL->setLines(list);
    runModal();
    return finish(fileName);
}
