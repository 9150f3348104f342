#pragma once
// Helpers shared by the files of the data tools dialog.

#include <QPushButton>
#include <QString>
#include <QStringList>

class QComboBox;
class QHBoxLayout;
class QTabWidget;
class QWidget;

namespace dbtool {

// A page of the dialog with the window size it asks for.
QWidget *newPage(QTabWidget *pages, const QString &caption, int width, int height);
QPushButton *button(const QString &caption, QWidget *parent, const QString &name);
// The button Return presses on its page. (A dialog keeps one default button only, so each page
// marks its own and the page shown makes it the dialog's.)
void markDefault(QPushButton *button);
// An editable box that keeps a history of the values used.
QComboBox *valueBox(QWidget *parent, const QString &name);
// A row of buttons, pushed to the right (or left) by a stretch.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons, bool alignRight = true);
QComboBox *choiceBox(QWidget *parent, const QString &name, const QStringList &items);
// Moves a used value to the top of the box's items (inserting it when new); the text stays.
void addHistory(QComboBox *box, const QString &value);
// "=", "<", ">", "<=", ">=", "<>"
QStringList comparisons();
QString quoted(const QString &text);

} // namespace dbtool

namespace dbtool {

// File dialog filters of the pages.
extern const QString TextFilter;
extern const QString AnyFilter;

// The open dialog: an existing file's name, or empty when cancelled.
QString chooseOpenFile(const QString &caption, const QString &filter);
// The save dialog: the default extension is added to a name without one, and an existing
// file is replaced only after asking. Empty when cancelled.
QString chooseSaveFile(const QString &caption, const QString &filter, const QString &defaultExt,
                       const QString &preset = QString());
// Lines written as a text file; shows "gesichert" or the error.
void saveLines(const QStringList &lines, const QString &fileName);
// The extension of a file name without ".".
QString extensionOf(const QString &fileName);
// "1.234.567" with the system's group separator, also where the locale would leave it out.
QString groupedNumber(qint64 n);

} // namespace dbtool
