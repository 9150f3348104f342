#pragma once
// The report designer: a modal editor over a template file. Its objects with position, size,
// text and font on one page, the template text itself on the other; saving writes the file.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

class TReportDesigner : public QDialog
{
    Q_OBJECT
public:
    explicit TReportDesigner(const QString &fileName, QWidget *parent = nullptr);

    // Writes the edited template to the file after checking it; false (and a message) when it is
    // no readable template or cannot be written.
    bool save();
    // Takes the object fields into the template text.
    bool applyObject();

    QString FileName;
    QTabWidget *Tabs = nullptr;
    QTreeWidget *Objects = nullptr;
    QDoubleSpinBox *eLeft = nullptr, *eTop = nullptr, *eWidth = nullptr, *eHeight = nullptr;
    QPlainTextEdit *eText = nullptr;
    QLineEdit *eFontName = nullptr;
    QSpinBox *eFontHeight = nullptr;
    QPushButton *btApply = nullptr, *btSave = nullptr, *btCancel = nullptr;
    QPlainTextEdit *Source = nullptr;

private:
    void fillObjects();
    void showObject();
    QString m_current;
};
