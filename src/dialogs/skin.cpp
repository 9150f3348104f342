/*
 * Colour dialog whose own window holds the choice being made. Picking a list row or moving a
 * slider applies the colour to the dialog alone, and synchronise reads it back from the dialog
 * into the preview label and the sliders. save takes that colour, applies it to every window and
 * stores it in the settings. Exec records the main window's colour beforehand, so ColorChg tells
 * whether saving changed anything. Ini applies the stored colour at start without showing the
 * dialog.
 */
#include "dialogs/skin.h"

#include "common/embed.h"
#include "common/showerrors.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/texthelpers.h"
#include "dialogs/colours.h"
#include "platform/error.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

TSkin *Skin = nullptr;

namespace {

// A caption is UTF-8 text; a value is a stored colour number as SplitColour reads it.
struct NamedColour
{
    const char *caption;
    int value;
};

const NamedColour colourList[] = {
    {"Klassisch (hellgrau)", clBtnFace}, {"Hellblau", 16769495}, {"Hellrot", 13820159},
    {"Hellgrün", 14024661}, {"Hellbraun", 12772065}, {"Hellbraun II", 6538997},
    {"Blau", 16756883}, {"Gelb", 10223615}, {"Orange", 4760831},
    {"Rot", 5916927}, {"Grün", 12253225}, {"Gras", 8454016},
    {"Sand", 13302015}, {"Braun", 10992086}, {"Grau", 14342874},
    {"Pink", 14862079}, {"Grünblau", 15389113}, {"Himmelblau", 15780518},
    {"Mischgrün", 12639424}, {"Weiss", 16777215},
};
constexpr int colourCount = int(sizeof(colourList) / sizeof(colourList[0]));
// The row height the delegate reports; with uniform item sizes the list uses it for every row.
constexpr int rowHeight = 18;

// Each row is filled with its colour, the caption in the window text colour beside a margin.
class ColourRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        // The row's own colour replaces the usual item background, independent of the list's
        // palette.
        p->fillRect(r, ToQColor(TSkin::RowColour(index.row())));
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(r.adjusted(20, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        // Selection is drawn as a 2-pixel frame in the highlight colour inside the row, so the row
        // colour stays visible.
        if (option.state & QStyle::State_Selected) {
            QPen pen(option.palette.color(QPalette::Highlight), 2);
            p->setPen(pen);
            p->drawRect(r.adjusted(1, 1, -1, -1));
        }
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight);
    }
};

QSlider *makeSlider(QWidget *parent, const char *name)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    // The sliders stop at 120, so a colour mixed by hand keeps every component at 120 or more.
    s->setRange(120, 255);
    s->setValue(200);
    s->setTickPosition(QSlider::NoTicks);
    return s;
}

} // namespace

int TSkin::RowColour(int row)
{
    // Out of range, including -1 for no current row, answers the main window's colour.
    if (row < 0 || row >= colourCount)
        return WindowColour(MainWidget());
    return colourList[row].value;
}

TSkin::TSkin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Skin"));
    setWindowTitle(QStringLiteral("Skin"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(480, 237);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 6);
    outer->setSpacing(4);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btSave = bar->addAction(QStringLiteral("Speichern"), this, &TSkin::save);
    btCancel = bar->addAction(QStringLiteral("Abbrechen"), this, &QDialog::reject);
    outer->addWidget(bar);
    auto *heading = new QLabel(QStringLiteral("Hintergrundfarbe wählen"), this);
    heading->setAlignment(Qt::AlignCenter);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    outer->addWidget(heading);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setItemDelegate(new ColourRowDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true);
    for (const NamedColour &c : colourList)
        ListBox1->addItem(QString::fromUtf8(c.caption));
    ListBox1->setFixedWidth(220);
    body->addWidget(ListBox1);

    auto *white = new QWidget(this);
    white->setAutoFillBackground(true);
    QPalette wp = white->palette();
    wp.setColor(QPalette::Window, Qt::white);
    wp.setColor(QPalette::WindowText, Qt::black);
    white->setPalette(wp);
    auto *g = new QGridLayout(white);
    pColWahl = new QLabel(QStringLiteral("Color"), white);
    pColWahl->setObjectName(QStringLiteral("pColWahl"));
    pColWahl->setAlignment(Qt::AlignCenter);
    pColWahl->setAutoFillBackground(true);
    pColWahl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pColWahl->setMinimumHeight(60);
    g->addWidget(pColWahl, 0, 0, 1, 2);
    trR = makeSlider(white, "tr");
    trG = makeSlider(white, "tg");
    trB = makeSlider(white, "tb");
    int row = 1;
    // All three sliders feed the same handler, which mixes the colour from all three values.
    for (auto [slider, caption] : {std::pair{trR, "R"}, std::pair{trG, "G"}, std::pair{trB, "B"}}) {
        g->addWidget(new QLabel(QLatin1String(caption), white), row, 0);
        g->addWidget(slider, row++, 1);
        connect(slider, &QSlider::valueChanged, this, &TSkin::sliderChanged);
    }
    body->addWidget(white, 1);
    outer->addLayout(body, 1);

    connect(ListBox1, &QListWidget::itemClicked, this, &TSkin::rowClicked);
    // Both signals are connected: a click re-applies a row that is already current, and keyboard
    // moves change the current row without a click.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TSkin::rowClicked);
    // Gives the dialog a first colour from the sliders' starting values 200, 200, 200 (13158600),
    // so WindowColour(this) is set before the first show.
    sliderChanged();
}

void TSkin::showSliderCaption()
{
    // Two hex digits per component; values from 120 to 255 always fill both, e.g. 200, 160, 255
    // gives #c8a0ff.
    pColWahl->setText(QString::asprintf("#%2.2x%2.2x%2.2x", trR->value(), trG->value(), trB->value()));
}

void TSkin::sliderChanged()
{
    showSliderCaption();
    // Only the dialog is repainted here; other windows change only on save.
    const int colour = RgbColour(trR->value(), trG->value(), trB->value());
    QPalette p = pColWahl->palette();
    p.setColor(QPalette::Window, ToQColor(colour));
    pColWahl->setPalette(p);
    ApplyColour(colour, this);
}

void TSkin::synchronise()
{
    const int c = WindowColour(this);
    QPalette p = pColWahl->palette();
    p.setColor(QPalette::Window, ToQColor(c));
    pColWahl->setPalette(p);
    const ColourParts parts = SplitColour(c);
    // The sliders only show the colour here; moving them by hand mixes a new one.
    for (auto [slider, value] : {std::pair{trR, parts.red}, std::pair{trG, parts.green}, std::pair{trB, parts.blue}}) {
        // Blocked so that setting a slider does not run sliderChanged, which would apply the
        // clamped mix and replace the colour being shown.
        const QSignalBlocker block(slider);
        // A component below 120 puts the slider at 120 while the colour itself keeps its value,
        // e.g. red 50 shows as 120.
        slider->setValue(qBound(120, value, 255));
    }
    showSliderCaption();
    ApplyColour(c, this);
}

void TSkin::rowClicked()
{
    // Applied first, so that synchronise reads this row's colour back from the dialog.
    ApplyColour(RowColour(ListBox1->currentRow()), this);
    synchronise();
}

void TSkin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The list marks the row of the colour the dialog opens on, or none for a mixed colour.
    // Setting it here also keeps the list from making its first row current (and so applying
    // the grey) when it first gets the focus.
    int row = -1;
    // The dialog's own colour is the one it opens on.
    const int colour = WindowColour(this);
    for (int i = 0; i < colourCount; ++i)
        if (colourList[i].value == colour)
            row = i;
    {
        // Blocked so that marking the row does not run rowClicked.
        const QSignalBlocker block(ListBox1);
        ListBox1->setCurrentIndex(row >= 0 ? ListBox1->model()->index(row, 0) : QModelIndex());
    }
    synchronise();
}

void TSkin::save()
{
    // The dialog's colour is the one last picked or mixed, so it becomes the new colour.
    ColorNew = WindowColour(this);
    ApplyColour(ColorNew, nullptr);
    // The windows keep the colour for this run; the user learns it was not kept.
    ShowErrors([&] {
        WriteSetting(QString(), QStringLiteral("FormColor"), QString::number(ColorNew));
    });
    // Compared with the main window's colour taken in Exec; a cancelled dialog leaves ColorChg
    // false.
    ColorChg = ColorNew != ColorOld;
    accept();
}

void TSkin::Ini(int defaultColour)
{
    // The setting is text; the default is passed as its number, so a missing setting yields
    // defaultColour.
    const QString stored = ReadSetting(QString(), QStringLiteral("FormColor"), QString::number(defaultColour));
    ApplyColour(TextToInt(stored), nullptr);
}

bool TSkin::Exec()
{
    // Recorded before the dialog is shown, so save can tell whether the colour changed.
    ColorOld = WindowColour(MainWidget());
    ColorChg = false;
    CentreOnMain(this);
    // The result code is not used; ColorChg, set only by save, carries the answer.
    exec();
    return ColorChg;
}
