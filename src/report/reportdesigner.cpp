/*
 * Edits a report template file in two views: a tree of its objects with fields for position, size,
 * text and font, and the raw template text. The text in Source is the only state. The tree and the
 * fields are read from it again through Report::ListObjects, and applyObject writes changes back
 * into it through Report::SetObjectAttributes and then rebuilds the tree. m_current holds the
 * selected object's name, so the selection survives each rebuild. Saving first checks the text
 * with ReadTemplate and PaperSizeError, writes the file only if both pass, and then accepts the
 * dialog.
 */
#include "report/reportdesigner.h"

#include "common/fileio.h"
#include "common/showerrors.h"
#include "common/messages.h"
#include "platform/error.h"
#include "platform/report/reportengine.h"
#include "platform/report/reporttemplate.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

TReportDesigner::TReportDesigner(const QString &fileName, QWidget *parent) : QDialog(parent), FileName(fileName)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("Report bearbeiten - ") + fileName);
    resize(900, 640);
    auto *layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    layout->addWidget(Tabs, 1);

    auto *objectsPage = new QWidget(Tabs);
    auto *row = new QHBoxLayout(objectsPage);
    Objects = new QTreeWidget(objectsPage);
    Objects->setObjectName(QStringLiteral("Objects"));
    Objects->setHeaderLabels({QStringLiteral("Objekt"), QStringLiteral("Art")});
    Objects->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    row->addWidget(Objects, 1);
    auto *form = new QFormLayout;
    // All four geometry boxes share the range −10000 to 10000 with two decimals.
    auto spin = [objectsPage](const char *name) {
        auto *s = new QDoubleSpinBox(objectsPage);
        s->setObjectName(QLatin1String(name));
        s->setRange(-10000, 10000);
        s->setDecimals(2);
        return s;
    };
    eLeft = spin("eLeft");
    eTop = spin("eTop");
    eWidth = spin("eWidth");
    eHeight = spin("eHeight");
    eText = new QPlainTextEdit(objectsPage);
    eText->setObjectName(QStringLiteral("eText"));
    eFontName = new QLineEdit(objectsPage);
    eFontName->setObjectName(QStringLiteral("eFontName"));
    eFontHeight = new QSpinBox(objectsPage);
    eFontHeight->setObjectName(QStringLiteral("eFontHeight"));
    // Font heights are shown as positive pixel counts from 1 to 500.
    eFontHeight->setRange(1, 500);
    eFontHeight->setSuffix(QStringLiteral(" px"));
    btApply = new QPushButton(QStringLiteral("Übernehmen"), objectsPage);
    btApply->setObjectName(QStringLiteral("btApply"));
    form->addRow(QStringLiteral("Links (px)"), eLeft);
    form->addRow(QStringLiteral("Oben (px)"), eTop);
    form->addRow(QStringLiteral("Breite (px)"), eWidth);
    form->addRow(QStringLiteral("Höhe (px)"), eHeight);
    form->addRow(QStringLiteral("Text"), eText);
    form->addRow(QStringLiteral("Schrift"), eFontName);
    form->addRow(QStringLiteral("Schriftgröße"), eFontHeight);
    form->addRow(QString(), btApply);
    row->addLayout(form, 1);
    Tabs->addTab(objectsPage, QStringLiteral("Objekte"));

    Source = new QPlainTextEdit(Tabs);
    Source->setObjectName(QStringLiteral("Source"));
    // The raw text is shown without wrapping, so each template line stays on one line.
    Source->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    Source->setFont(mono);
    Tabs->addTab(Source, QStringLiteral("Vorlage"));

    auto *buttons = new QDialogButtonBox(this);
    btSave = buttons->addButton(QStringLiteral("Speichern"), QDialogButtonBox::AcceptRole);
    btSave->setObjectName(QStringLiteral("btSave"));
    btCancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    ShowErrors([&] {
        Source->setPlainText(Report::RepairedText(ReadFileBytes(fileName)));
    });
    // The tree is built from the text just loaded, before the signals below are connected.
    fillObjects();

    connect(Objects, &QTreeWidget::currentItemChanged, this, &TReportDesigner::showObject);
    connect(btApply, &QPushButton::clicked, this, &TReportDesigner::applyObject);
    connect(btSave, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Going back to the object tab rebuilds the tree from the current text.
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            fillObjects();   // the text may have been edited by hand
    });
}

void TReportDesigner::fillObjects()
{
    QList<Report::ObjectRef> refs;
    QString error;
    // clear() changes the current item, which through showObject empties m_current, so the name is
    // kept here first.
    const QString keep = m_current;
    Objects->clear();
    // When the text does not parse, the tree stays empty.
    if (!Report::ListObjects(Source->toPlainText().toUtf8(), refs, &error))
        return;
    QTreeWidgetItem *band = nullptr;
    QTreeWidgetItem *select = nullptr;
    for (const Report::ObjectRef &r : refs) {
        // An object with no band is itself a band and goes at the top level. Later objects go
        // under the most recent band, or at the top level before any band.
        QTreeWidgetItem *item = r.band.isEmpty() ? new QTreeWidgetItem(Objects) : new QTreeWidgetItem(band ? band : Objects->invisibleRootItem());
        item->setText(0, r.name);
        // mid(4) drops the first four characters of the class name.
        item->setText(1, r.className.mid(4));   // without the class prefix
        if (r.band.isEmpty())
            band = item;
        // Selecting this item again runs showObject, which sets m_current back and refills the
        // fields.
        if (r.name == keep)
            select = item;
    }
    Objects->expandAll();
    Objects->resizeColumnToContents(0);
    if (select)
        Objects->setCurrentItem(select);
}

void TReportDesigner::showObject()
{
    QTreeWidgetItem *item = Objects->currentItem();
    m_current = item ? item->text(0) : QString();
    QList<Report::ObjectRef> refs;
    // The text is parsed again, so the fields show hand edits made since the last rebuild.
    Report::ListObjects(Source->toPlainText().toUtf8(), refs);
    for (const Report::ObjectRef &r : refs)
        if (r.name == m_current) {
            eLeft->setValue(r.left);
            eTop->setValue(r.top);
            eWidth->setValue(r.width);
            eHeight->setValue(r.height);
            // The editor uses LF line breaks; applyObject converts them back to CRLF.
            eText->setPlainText(QString(r.text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
            eFontName->setText(r.fontName);
            // Heights are stored negative and shown as their absolute value, e.g. −16 gives 16; a
            // height of 0 shows as 13.
            eFontHeight->setValue(qAbs(r.fontHeight) > 0 ? qAbs(r.fontHeight) : 13);
            return;
        }
}

bool TReportDesigner::applyObject()
{
    // With nothing selected, nothing is changed.
    if (m_current.isEmpty())
        return false;
    // Numbers are written with at most five decimals and no trailing zeros: 12.5 gives "12.5", 40
    // gives "40".
    auto num = [](double v) { return QString::number(v, 'f', 5).remove(QRegularExpression(QStringLiteral("\\.?0+$"))); };
    QList<QPair<QString, QString>> attrs = {
        {QStringLiteral("Left"), num(eLeft->value())},
        {QStringLiteral("Top"), num(eTop->value())},
        {QStringLiteral("Width"), num(eWidth->value())},
        {QStringLiteral("Height"), num(eHeight->value())},
    };
    QTreeWidgetItem *item = Objects->currentItem();
    // Top-level items are bands and only get geometry; text and font apply to the objects under
    // them.
    const bool isBand = item && !item->parent();
    if (!isBand) {
        attrs.append({QStringLiteral("Text"), eText->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"))});
        // Font attributes are only written when a name is given; the height goes in negative, and
        // ParentFont False makes the object use its own font.
        if (!eFontName->text().trimmed().isEmpty()) {
            attrs.append({QStringLiteral("Font.Name"), eFontName->text().trimmed()});
            attrs.append({QStringLiteral("Font.Height"), QString::number(-eFontHeight->value())});
            attrs.append({QStringLiteral("ParentFont"), QStringLiteral("False")});
        }
    }
    QString error;
    const QByteArray changed = Report::SetObjectAttributes(Source->toPlainText().toUtf8(), m_current, attrs, &error);
    // An empty result means the change failed; the text stays as it was.
    if (changed.isEmpty()) {
        ShowError(error);
        return false;
    }
    // The tree is rebuilt from the new text so that it matches what was written.
    Source->setPlainText(QString::fromUtf8(changed));
    fillObjects();
    return true;
}

bool TReportDesigner::save()
{
    const QByteArray bytes = Source->toPlainText().toUtf8();
    // The text is parsed into a throwaway template only to check it.
    Report::Template check;
    QString error;
    bool ok = Report::ReadTemplate(bytes, check, &error);
    if (ok) {
        error = Report::PaperSizeError(check);   // the report window would refuse it
        ok = error.isEmpty();
    }
    // A text that does not parse or has a bad paper size is not written, and the dialog stays
    // open.
    if (!ok) {
        ShowError(QStringLiteral("Die Vorlage wird nicht gespeichert:/n") + error);
        return false;
    }
    try {
        // A write error arrives as DbError and is shown; the dialog stays open.
        WriteFileBytes(FileName, bytes);
    } catch (const DbError &e) {
        ShowError(e.message());
        return false;
    }
    return true;
}
