/*
 * Implements the test responder by taking one scripted answer per dialog from the matching queue,
 * first in, first out, in the order the code under test asks. Message boxes and input prompts are
 * also recorded for later checks. Construction installs this object as the dialog responder and
 * keeps the one installed before; destruction puts that one back, so nested responders must be
 * destroyed in reverse order of creation. Once its queue is empty, each chooser falls back to a
 * cancel-like answer.
 */
#include "support/scripted.h"

ScriptedResponder::ScriptedResponder() : m_previous(SetDialogResponder(this)) {}

ScriptedResponder::~ScriptedResponder()
{
    SetDialogResponder(m_previous);
}

int ScriptedResponder::messageBox(const QString &text, MsgType type, int buttons, const MessageTexts &texts)
{
    messages.append({text, type, buttons});
    lastTexts = texts;
    // Without a scripted answer, a box whose buttons include OK returns OK, and any other box
    // returns No.
    if (!messageAnswers.empty()) {
        const int r = messageAnswers.front();
        messageAnswers.pop_front();
        return r;
    }
    return (buttons & mbOK) ? mrOk : mrNo;
}

bool ScriptedResponder::inputQuery(const QString &, const QString &prompt, QString &value)
{
    prompts.append(prompt);
    // An exhausted queue and a queued nullopt both report cancel; value is written only for a real
    // answer.
    if (inputs.empty())
        return false;
    const std::optional<QString> a = inputs.front();
    inputs.pop_front();
    if (!a)
        return false;
    value = *a;
    return true;
}

// All four file and folder choosers draw from this one queue in call order. An empty queue gives
// an empty name.
static QString nextName(std::deque<QString> &names)
{
    if (names.empty())
        return QString();
    QString n = names.front();
    names.pop_front();
    return n;
}

QString ScriptedResponder::openFileName(const QString &, const QString &, const QString &)
{
    return nextName(fileNames);
}

QString ScriptedResponder::saveFileName(const QString &, const QString &, const QString &)
{
    return nextName(fileNames);
}

QString ScriptedResponder::saveFileNameAs(const QString &, const QString &, const QString &, int &filterIndex)
{
    // The caller's proposed filter stays unless an index is queued; the file name is popped
    // independently of it.
    if (!filterIndexes.empty()) {
        filterIndex = filterIndexes.front();
        filterIndexes.pop_front();
    }
    return nextName(fileNames);
}

QString ScriptedResponder::existingFolder(const QString &, const QString &)
{
    return nextName(fileNames);
}

bool ScriptedResponder::chooseColor(QColor &colour)
{
    if (colours.empty())
        return false;
    auto c = colours.front();
    colours.pop_front();
    if (!c)
        return false;
    colour = *c;
    return true;
}

bool ScriptedResponder::chooseFont(QFont &font)
{
    if (fonts.empty())
        return false;
    auto f = fonts.front();
    fonts.pop_front();
    if (!f)
        return false;
    font = *f;
    return true;
}

bool ScriptedResponder::printDialog(QPrinter &)
{
    if (printAnswers.empty())
        return false;
    const bool a = printAnswers.front();
    printAnswers.pop_front();
    return a;
}

// Page setup shares the print answers queue, so each call consumes the next print answer.
bool ScriptedResponder::pageSetup(QPrinter &printer)
{
    return printDialog(printer);
}
