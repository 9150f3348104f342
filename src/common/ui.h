#pragma once
// The one seam through which every modal interaction passes: message boxes, questions, the
// input prompt, file, colour and font choosers, print dialogs. The program installs the
// desktop responder; tests install a scripted one so that nothing ever blocks on a dialog.
// This header needs no widget headers, so data layers may use it.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QPrinter;

enum class MsgType { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message dialog and the modal results they give.
enum MsgButton { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Caption and button texts of a message dialog; empty ones take the German defaults.
struct MessageTexts
{
    QString caption;
    QString yes, no, ok, cancel;
    int defaultButton = 0;   // the MsgButton Enter presses; 0: the dialog's own choice
};

class DialogResponder
{
public:
    virtual ~DialogResponder() = default;
    // text with real line breaks; buttons an or-ed set of MsgButton; returns a ModalResult
    virtual int messageBox(const QString &text, MsgType type, int buttons,
                           const MessageTexts &texts = MessageTexts()) = 0;
    // returns false when cancelled; value holds the default on entry
    virtual bool inputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    // The same, telling which filter entry was chosen: filterIndex (1-based) holds the preset
    // on entry and the chosen entry on return.
    virtual QString saveFileNameWithFilter(const QString &caption, const QString &dir, const QString &filter,
                                           int &filterIndex)
    {
        (void)filterIndex;
        return saveFileName(caption, dir, filter);
    }
    virtual QString existingFolder(const QString &caption, const QString &dir) = 0;
    virtual bool chooseColor(QColor &colour) = 0;
    virtual bool chooseFont(QFont &font) = 0;
    virtual bool printDialog(QPrinter &printer) = 0;
    virtual bool pageSetup(QPrinter &printer) = 0;
};

// The responder in force; the desktop one unless another is installed.
DialogResponder &Dialogs();
// Installs a responder (not owned) and returns the previous one; nullptr restores the desktop one.
DialogResponder *SetDialogResponder(DialogResponder *responder);

// German caption of a dialog type.
QString MsgTypeCaption(MsgType type);

// Turns a dialog filter in the classic "Text (*.txt)|*.txt|All|*.*" form into Qt's form;
// a filter already in Qt's form is returned unchanged.
QString QtFileFilter(const QString &filter);
