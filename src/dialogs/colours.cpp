/*
 * Converts stored colour numbers to Qt colours and paints them onto widgets. ApplyColour walks a
 * widget tree children first: paintForm repaints each window's palette, and paintGradient restyles
 * each toolbar marked by SetGradientToolBar. The colour given is recorded as a dynamic property on
 * the widget. WindowColour, GradientEndColour and HotTrackColour read that property back, and
 * isForm uses it to find windows that have since been embedded. SplitColour is the one place a
 * stored number is decoded; ToQColor and both painters go through it.
 */
#include "dialogs/colours.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {

// Names of the dynamic properties kept on widgets: the first marks a coloured form, the second a
// toolbar to paint with a gradient, and the last two hold what that toolbar was given.
const char *const formColourKey = "FormColor";
const char *const gradientKey = "gradientToolBar";
const char *const gradientEndKey = "GradientEndColor";
const char *const hotTrackKey = "HotTrackColor";

// Maps the system colour index held in a stored value's low byte onto the current application
// palette; an index without a case, such as 15, falls to the button colour.
QColor systemColour(int index)
{
    const QPalette pal = QApplication::palette();
    switch (index) {
    case 1: case 12: return pal.color(QPalette::Dark);        // desktop, application workspace
    case 5: return pal.color(QPalette::Base);                  // window
    case 6: return pal.color(QPalette::Shadow);                // window frame
    case 7: case 8: return pal.color(QPalette::Text);          // menu text, window text
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 16: return pal.color(QPalette::Mid);                  // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text);
    case 18: return pal.color(QPalette::ButtonText);
    case 20: return pal.color(QPalette::Light);                // button highlight
    case 21: return pal.color(QPalette::Shadow);
    case 23: return pal.color(QPalette::ToolTipText);
    case 24: return pal.color(QPalette::ToolTipBase);
    default: return pal.color(QPalette::Button);               // button face and the rest
    }
}

// Weighted brightness with the luma weights 0.299/0.587/0.114 scaled by 1000, compared with half
// of the 0..255 range times 1000. Mid grey (128,128,128) gives exactly 128000 and counts as light;
// pure blue (0,0,255) gives 29070 and counts as dark.
bool isDark(const QColor &c)
{
    return 299 * c.red() + 587 * c.green() + 114 * c.blue() < 128000;
}

// c moved towards "to" by share (0..1); unlike lighter(), this also works for black.
QColor mix(const QColor &c, const QColor &to, double share)
{
    // A straight linear blend per channel: share 0 gives c, 1 gives to, and 0.5 the midpoint.
    return QColor::fromRgbF(float(c.redF() + (to.redF() - c.redF()) * share),
                            float(c.greenF() + (to.greenF() - c.greenF()) * share),
                            float(c.blueF() + (to.blueF() - c.blueF()) * share));
}

void paintForm(QWidget *w, int colour)
{
    const QColor c = ToQColor(colour);
    const QColor text = isDark(c) ? QColor(Qt::white) : QColor(Qt::black);
    QPalette p = w->palette();
    // Active and inactive groups get the colour and the contrasting text, so a window looks the
    // same whether focused or not.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, c);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Button, c);
        p.setColor(g, QPalette::ButtonText, text);
    }
    // Disabled keeps the background, but its text is pulled 45% back from the text colour towards
    // the background, so it reads as greyed on light and dark colours alike.
    p.setColor(QPalette::Disabled, QPalette::Window, c);
    p.setColor(QPalette::Disabled, QPalette::Button, c);
    const QColor dim = mix(c, text, 0.45);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    // Calls without a group set the role in every group; these bevel shades are derived from the
    // colour itself, lighter and darker.
    p.setColor(QPalette::Light, mix(c, Qt::white, 0.5));
    p.setColor(QPalette::Midlight, mix(c, Qt::white, 0.25));
    p.setColor(QPalette::Mid, mix(c, Qt::black, 0.25));
    p.setColor(QPalette::Dark, mix(c, Qt::black, 0.5));
    w->setPalette(p);
    // Recorded last, for WindowColour and so that isForm recognises the widget on a later pass.
    w->setProperty(formColourKey, colour);
}

void paintGradient(QWidget *bar, int colour)
{
    // The system button face is replaced by a fixed colour value as the bar's end; any other
    // colour is used as it is, and the same value also becomes the hot-track colour.
    const int end = colour == clBtnFace ? 14079702 : colour;
    bar->setProperty(gradientEndKey, end);
    bar->setProperty(hotTrackKey, end);
    const QColor c = ToQColor(end);
    // From white down to the colour; on a dark colour from a light shade of it, so that the
    // light text stays readable along the whole bar.
    const bool dark = isDark(c);
    const QColor start = dark ? mix(c, Qt::white, 0.3) : QColor(Qt::white);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    // A style sheet, because the styles paint toolbars over a gradient brush of the palette.
    bar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                      "stop:0 %1, stop:1 %2); } QToolBar QLabel { color: %3; }")
                           .arg(start.name(), c.name(), text.name()));
    // Buttons on the bar take their text and face colour from the palette, beside the style sheet.
    QPalette p = bar->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Button, c);
    bar->setPalette(p);
}

bool isForm(const QWidget *w)
{
    // Windows, and windows that were coloured before being embedded into another.
    return w->isWindow() || w->property(formColourKey).isValid();
}

void applyTo(int colour, QWidget *root)
{
    // Children are painted before their parent, recursing through every widget child; a widget
    // that is both a form and a gradient toolbar gets both treatments.
    for (QObject *child : root->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            applyTo(colour, w);
    if (isForm(root))
        paintForm(root, colour);
    if (root->property(gradientKey).toBool())
        paintGradient(root, colour);
}

} // namespace

ColourParts SplitColour(int colour)
{
    ColourParts parts;
    quint32 v = quint32(colour);
    // High byte 0xFF marks a system colour: clBtnFace 0xFF00000F becomes palette index 15, which
    // falls to the button colour.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const QColor c = systemColour(int(v & 0xFFu));
        parts.red = c.red();
        parts.green = c.green();
        parts.blue = c.blue();
        return parts;
    }
    // Other values keep red, green and blue in the low three bytes; a top byte of 1 or 2 is
    // dropped, and anything higher turns black.
    if (v > 0x2FFFFFFu)
        v = 0;
    parts.red = int(v & 0xFF);
    parts.green = int((v >> 8) & 0xFF);
    parts.blue = int((v >> 16) & 0xFF);
    return parts;
}

QColor ToQColor(int colour)
{
    const ColourParts p = SplitColour(colour);
    return QColor(p.red, p.green, p.blue);
}

// The inverse of SplitColour for plain colours: (200,100,50) gives 200 + 25600 + 3276800 =
// 3302600, and splitting 3302600 gives back 200, 100, 50. There is no range check, so a component
// above 255 spills into the next byte.
int RgbColour(int red, int green, int blue)
{
    return red + green * 256 + blue * 65536;
}

void ApplyColour(int colour, QObject *root)
{
    // With a root only that tree is painted; a root that is not a widget paints nothing and does
    // not fall back to all windows.
    if (root) {
        if (auto *w = qobject_cast<QWidget *>(root))
            applyTo(colour, w);
        return;
    }
    // Without a root, each top-level widget of these four kinds is painted; popups, tooltips and
    // other kinds are left as they are.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Widget)
            applyTo(colour, w);
    }
}

int WindowColour(const QWidget *window)
{
    // A null window, or one never painted, answers clBtnFace; the two toolbar getters below behave
    // the same way.
    const QVariant v = window ? window->property(formColourKey) : QVariant();
    return v.isValid() ? v.toInt() : clBtnFace;
}

void SetGradientToolBar(QWidget *toolBar)
{
    if (toolBar)
        toolBar->setProperty(gradientKey, true);
}

int GradientEndColour(const QWidget *toolBar)
{
    const QVariant v = toolBar ? toolBar->property(gradientEndKey) : QVariant();
    return v.isValid() ? v.toInt() : clBtnFace;
}

int HotTrackColour(const QWidget *toolBar)
{
    const QVariant v = toolBar ? toolBar->property(hotTrackKey) : QVariant();
    return v.isValid() ? v.toInt() : clBtnFace;
}
