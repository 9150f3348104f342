#pragma once
// A dialog responder for tests: answers come from queues filled by the test, every question
// asked is recorded. An unexpected dialog fails the test instead of blocking.

#include "common/ui.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <optional>

struct AskedMessage
{
    QString text;
    MsgType type;
    int buttons;
};

class ScriptedResponder : public DialogResponder
{
public:
    ScriptedResponder();
    ~ScriptedResponder() override;

    std::deque<int> messageAnswers;              // modal results; empty: OK / No
    std::deque<std::optional<QString>> inputs;   // nullopt = cancelled
    std::deque<QString> fileNames;               // open, save and folder choosers
    std::deque<int> filterIndexes;               // filter entries chosen in save dialogs; empty: as proposed
    std::deque<std::optional<QColor>> colours;
    std::deque<std::optional<QFont>> fonts;
    std::deque<bool> printAnswers;

    QList<AskedMessage> messages;
    QStringList prompts;

    int messageBox(const QString &text, MsgType type, int buttons, const MessageTexts &texts) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileNameAs(const QString &caption, const QString &dir, const QString &filter, int &filterIndex) override;
    QString existingFolder(const QString &caption, const QString &dir) override;
    bool chooseColor(QColor &colour) override;
    bool chooseFont(QFont &font) override;
    bool printDialog(QPrinter &printer) override;
    bool pageSetup(QPrinter &printer) override;

    MessageTexts lastTexts;

private:
    DialogResponder *m_previous;
};
