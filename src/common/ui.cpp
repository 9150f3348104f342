/*
 * Implements the dialog seam for the desktop: the responder builds a Qt dialog for each request,
 * parents it to whichever window is in front, and turns the outcome into the plain values the seam
 * returns. A static pointer holds an installed responder. Dialogs() hands that responder out, or
 * the desktop one when none is installed, so callers never hold a dialog type themselves. Two free
 * helpers supply German captions by message type and turn pipe-separated filters into Qt's
 * double-semicolon form, which the file choosers rely on.
 */
#include "common/ui.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

// Takes the active modal widget first, so a box raised from inside another modal dialog stacks
// above it, then the active window; when neither exists it returns null and the dialog opens
// without a parent.
QWidget *dialogParent()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

// A short message makes a narrow box, and the window manager cuts its caption down to a few
// letters ("F… r"): the box is made wide enough for the caption in a bold title font and the
// title bar's buttons. QMessageBox fixes its own size, so the width goes in as a spacer.
void keepCaptionWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    // A layout that is not a grid gets no spacer, and the box keeps the width it chose itself.
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Example: a caption 200 pixels wide in the bold font gives 200 * 5 / 4 + 150 = 400 pixels.
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) * 5 / 4 + 150;
    // The spacer sits in a new row below all others and spans every column; its Minimum horizontal
    // policy makes the width a floor, so a long text can still widen the box.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class DesktopResponder final : public DialogResponder
{
public:
    // Icon, caption, text and buttons are set from the arguments, and the clicked standard button
    // is mapped back to a ModalResult.
    int messageBox(const QString &text, MsgType type, int buttons, const MessageTexts &texts) override
    {
        QMessageBox box(dialogParent());
        switch (type) {
        case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgType::Information: box.setIcon(QMessageBox::Information); break;
        case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
        case MsgType::Custom: box.setIcon(QMessageBox::NoIcon); break;
        }
        box.setWindowTitle(texts.caption.isEmpty() ? MsgTypeCaption(type) : texts.caption);
        QString shown = text;
        shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        box.setText(shown);
        // A button is added only when its flag is in the or-ed set, with the caller's text or else
        // the German literal. It becomes the default only when defaultButton equals this single
        // flag, so a combined value such as mbYes | mbNo marks no default.
        auto add = [&](int flag, QMessageBox::StandardButton sb, const QString &own, const char *german) {
            if (buttons & flag) {
                QPushButton *b = box.addButton(sb);
                b->setText(own.isEmpty() ? QString::fromUtf8(german) : own);
                if (texts.defaultButton == flag)
                    box.setDefaultButton(b);
            }
        };
        add(mbYes, QMessageBox::Yes, texts.yes, "&Ja");
        add(mbNo, QMessageBox::No, texts.no, "&Nein");
        add(mbOK, QMessageBox::Ok, texts.ok, "OK");
        add(mbCancel, QMessageBox::Cancel, texts.cancel, "Abbrechen");
        // With an empty set the box still gets one OK button, so buttons = 0 returns mrOk when it
        // is clicked.
        if (buttons == 0)
            box.addButton(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        keepCaptionWhole(box);
        box.exec();
        // Any outcome that is not one of the four buttons, such as a box closed without a
        // recognised button, yields mrCancel.
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes: return mrYes;
        case QMessageBox::No: return mrNo;
        case QMessageBox::Ok: return mrOk;
        case QMessageBox::Cancel: return mrCancel;
        default: return mrCancel;
        }
    }

    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        QInputDialog dlg(dialogParent());
        dlg.setWindowTitle(caption);
        dlg.setLabelText(prompt);
        dlg.setTextValue(value);
        dlg.setOkButtonText(QStringLiteral("OK"));
        dlg.setCancelButtonText(QStringLiteral("Abbrechen"));
        // On cancel value keeps its entry text; only an accepted dialog writes the edited text
        // back.
        if (dlg.exec() != QDialog::Accepted)
            return false;
        value = dlg.textValue();
        return true;
    }

    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(dialogParent(), caption, dir, QtFileFilter(filter));
    }

    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        // Callers ask about replacing a file themselves, in their own words.
        return QFileDialog::getSaveFileName(dialogParent(), caption, dir, QtFileFilter(filter), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }

    QString saveFileNameWithFilter(const QString &caption, const QString &dir, const QString &filter,
                                   int &filterIndex) override
    {
        // Example: "Text|*.txt|All|*.*" becomes the entries "Text (*.txt)" and "All (*.*)";
        // filterIndex 2 preselects "All (*.*)", an index outside 1..2 preselects nothing, and the
        // index is rewritten only when the chosen entry is found in the list.
        const QStringList entries = QtFileFilter(filter).split(QStringLiteral(";;"));
        QString selected = entries.value(filterIndex - 1);
        const QString name = QFileDialog::getSaveFileName(dialogParent(), caption, dir, entries.join(QStringLiteral(";;")),
                                                          &selected, QFileDialog::DontConfirmOverwrite);
        if (const int at = int(entries.indexOf(selected)); at >= 0)
            filterIndex = at + 1;
        return name;
    }

    QString existingFolder(const QString &caption, const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(dialogParent(), caption, dir);
    }

    bool chooseColor(QColor &colour) override
    {
        const QColor c = QColorDialog::getColor(colour, dialogParent(), QStringLiteral("Farbe"));
        // An invalid colour marks a cancelled dialog, and colour keeps its old value.
        if (!c.isValid())
            return false;
        colour = c;
        return true;
    }

    bool chooseFont(QFont &font) override
    {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font, dialogParent(), QStringLiteral("Schriftart"));
        // The font is taken over only when the dialog reports ok; otherwise font stays unchanged.
        if (ok)
            font = f;
        return ok;
    }

    bool printDialog(QPrinter &printer) override
    {
        QPrintDialog dlg(&printer, dialogParent());
        return dlg.exec() == QDialog::Accepted;
    }

    bool pageSetup(QPrinter &printer) override
    {
        QPageSetupDialog dlg(&printer, dialogParent());
        return dlg.exec() == QDialog::Accepted;
    }
};

// The function-local static builds the desktop responder on first use and keeps it until the
// program ends.
DesktopResponder &desktop()
{
    static DesktopResponder r;
    return r;
}

// Returns a reference to the stored pointer so SetDialogResponder can overwrite it; null means no
// responder is installed.
DialogResponder *&current()
{
    static DialogResponder *r = nullptr;
    return r;
}

} // namespace

DialogResponder &Dialogs()
{
    DialogResponder *r = current();
    return r ? *r : desktop();
}

DialogResponder *SetDialogResponder(DialogResponder *responder)
{
    DialogResponder *old = current();
    current() = responder;
    // When none was installed, the desktop responder is returned instead of null, so a caller can
    // pass the result back to restore the earlier state.
    return old ? old : &desktop();
}

QString MsgTypeCaption(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QStringLiteral("Warnung");
    case MsgType::Error: return QStringLiteral("Fehler");
    case MsgType::Information: return QStringLiteral("Information");
    case MsgType::Confirmation: return QStringLiteral("Bestätigung");
    case MsgType::Custom: break;
    }
    // Custom boxes use the application name, or a fixed fallback text when the application has no
    // name.
    return QApplication::applicationName().isEmpty() ? QStringLiteral("Merilo") : QApplication::applicationName();
}

QString QtFileFilter(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Labels and patterns alternate, so the loop steps by two; a trailing label with no pattern
    // part after it is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts.at(i);
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt shows the patterns itself when they stand in parentheses behind the label.
        const int paren = label.indexOf(QLatin1Char('('));
        if (paren >= 0)
            label = label.left(paren).trimmed();
        // Example: "Text (*.txt)|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*.*)". The
        // semicolons between patterns become spaces, the label loses its own parenthesised part,
        // and the patterns go in parentheses behind it.
        out.append(label + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}
