/*
 * Shows messages and questions through Dialogs().messageBox and looks up replacement texts in a
 * process-wide table that may be absent. Every message passes through ShowMessageBox, which turns
 * "/n" into line breaks and restores the paths that MessagePath marked. Only when a table is set
 * does it translate the text, caption and button labels. The smaller helpers pick the type and
 * buttons and read the answer.
 */
#include "common/messages.h"

#include "common/texthelpers.h"

#include <QDir>

namespace {

// A function-local static, so the table is absent (not merely empty) until SetTranslationTable
// sets it; every lookup checks has_value first.
std::optional<QHash<QString, QString>> &table()
{
    static std::optional<QHash<QString, QString>> t;
    return t;
}

QString captionKey(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QStringLiteral("Warning");
    case MsgType::Error: return QStringLiteral("Error");
    case MsgType::Information: return QStringLiteral("Information");
    case MsgType::Confirmation: return QStringLiteral("Confirmation");
    case MsgType::Custom: break;
    }
    return QStringLiteral("Custom");
}

// Strips the '&' accelerator, then tries the "bt." key before the bare text, e.g. "&Ja" looks up
// "bt.Ja", then "Ja"; the result is empty when neither key has a text.
QString buttonText(const QString &caption)
{
    QString bare = caption;
    bare.remove(QLatin1Char('&'));
    QString t = Translate(QStringLiteral("bt.") + bare, QString());
    if (t.isEmpty())
        t = Translate(bare, QString());
    return t;
}

} // namespace

void SetTranslationTable(std::optional<QHash<QString, QString>> t)
{
    table() = std::move(t);
}

bool HasTranslationTable()
{
    return table().has_value();
}

// A value starting with '{' names another key: all braces are removed and that key is looked up
// one level deeper. Depth 3 returns the default, so at most three lookups happen. Each '~' in the
// result becomes a CRLF break.
QString Translate(const QString &key, const QString &defaultText, int depth)
{
    if (depth > 2 || key.isEmpty() || !table())
        return defaultText;
    QString value = table()->value(key);
    if (value.isEmpty())
        return defaultText;
    if (value.startsWith(QLatin1Char('{'))) {
        value.remove(QLatin1Char('{'));
        value.remove(QLatin1Char('}'));
        value = Translate(value, defaultText, depth + 1);
    }
    value.replace(QLatin1Char('~'), QLatin1String("\r\n"));
    return value;
}

void TranslateInPlace(QString &text)
{
    if (!table())
        return;
    // The text serves as both key and default, so a text the table does not know stays as it is.
    const QString t = Translate(text, text, 0);
    if (t != text)
        text = t;
}

// "/" followed by a word joiner: no "/n" can be read across it, and it is shown as "/".
static const QString &pathMark()
{
    static const QString mark = QStringLiteral("/") + QChar(0x2060);
    return mark;
}

QString MessagePath(const QString &path)
{
    QString text = QDir::toNativeSeparators(path);
    text.replace(QLatin1String("/n"), pathMark() + QLatin1Char('n'));
    return text;
}

int ShowMessageBox(const QString &textArg, MsgType type, int buttons, int defaultButton)
{
    QString text = textArg;
    // Line breaks come first, then the marks. A mark holds no "/n", so it survives the first step.
    // Turning it back into "/" first would let a path's "/n" become a break.
    text.replace(QLatin1String("/n"), QLatin1String("\r\n"));
    text.replace(pathMark(), QStringLiteral("/"));
    MessageTexts texts;
    if (table()) {
        TranslateInPlace(text);
        texts.caption = Translate(captionKey(type), MsgTypeCaption(type));
        texts.yes = buttonText(QStringLiteral("&Ja"));
        texts.no = buttonText(QStringLiteral("&Nein"));
        texts.ok = buttonText(QStringLiteral("OK"));
        texts.cancel = buttonText(QStringLiteral("Abbrechen"));
    }
    texts.defaultButton = defaultButton;
    return Dialogs().messageBox(text, type, buttons, texts);
}

bool MessageByKind(const QVariant &message, const QString &kind)
{
    const QString text = VariantToText(message);
    // Only the question kinds return the answer; every other kind shows an OK box and returns
    // false, and an empty kind shows a Custom one.
    if (kind == QLatin1String("c") || kind == QLatin1String("?") || kind == QLatin1String("q"))
        return ShowMessageBox(text, MsgType::Confirmation, mbYes | mbNo) == mrYes;
    if (kind == QLatin1String("e"))
        ShowMessageBox(text, MsgType::Error, mbOK);
    else if (kind == QLatin1String("w"))
        ShowMessageBox(text, MsgType::Warning, mbOK);
    else if (!kind.isEmpty())
        ShowMessageBox(text, MsgType::Information, mbOK);
    else
        ShowMessageBox(text, MsgType::Custom, mbOK);
    return false;
}

void ShowError(const QVariant &message)
{
    ShowMessageBox(VariantToText(message), MsgType::Error, mbOK);
}

bool AskYesNo(const QString &text)
{
    return ShowMessageBox(text, MsgType::Confirmation, mbYes | mbNo) == mrYes;
}
