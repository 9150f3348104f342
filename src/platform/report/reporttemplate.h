#pragma once
// A report template read from the ".fr3" XML vocabulary, kept immutable and in template units
// (pixels at 96 dpi for positions, millimetres for paper and margins). Scripts in templates are
// never run: their text is not even kept.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

namespace Report {

constexpr double PxPerMm = 96.0 / 25.4;   // 3.7795 template units per millimetre

struct Font
{
    QString name = QStringLiteral("Arial");
    int heightPx = 13;
    int style = 0;   // 1 bold, 2 italic, 4 underline, 8 strike-out
    QColor color = Qt::black;
};

struct Frame
{
    int typ = 0;   // 1 left, 2 right, 4 top, 8 bottom
    double width = 1;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
    bool doubled = false;
};

enum class ObjectKind { Memo, Line, Picture, Rich, Shape };
enum class HAlign { Left, Center, Right, Block };
enum class VAlign { Top, Center, Bottom };
enum class Stretch { None, ActualHeight, MaxHeight };

struct Object
{
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    QString text;                  // memo text with its [expressions]
    QString dataSet, dataField;    // data set without a "frep." qualifier
    Font font;
    Frame frame;
    QColor fill;                   // invalid: transparent
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    double gapX = 2, gapY = 1, lineSpacing = 2;
    Stretch stretch = Stretch::None;
    bool canShrink = false;
    bool diagonal = false;
    QString displayKind, displayFormat;   // DisplayFormat.Kind / .FormatStr
    QByteArray graphic;            // picture bytes from the template, or RTF of a rich view
    bool center = false, stretched = true, keepAspect = true;
};

enum class BandKind {
    ReportTitle, PageHeader, MasterData, DetailData, Header, Footer, GroupHeader, GroupFooter,
    Child, ReportSummary, PageFooter
};

struct Band
{
    BandKind kind = BandKind::MasterData;
    QString name;
    double top = 0, height = 0;
    bool stretched = false, startNewPage = false, keepTogether = false, allowSplit = false;
    bool printChildIfInvisible = false, visible = true;
    QString child;      // name of the child band printed right after this one
    QString dataSet;    // data bands: the data set whose records they print
    std::vector<Object> objects;
};

struct Page
{
    QString name;
    double paperWidth = 210, paperHeight = 297;   // mm, already swapped for landscape
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    int paperSize = 9;
    bool landscape = false;
    Font font;
    std::vector<Band> bands;   // in designer order (by Top)
    const Band *findBand(const QString &name) const;
};

struct Template
{
    QString name;
    QString fileName;
    std::vector<Page> pages;
    bool hadScript = false;   // a script was present and ignored
};

// Reads a template. Returns false with a German message in error when the bytes are not
// well-formed XML or not a report template. Stray Windows-1252 bytes are repaired first.
bool ReadTemplate(const QByteArray &bytes, Template &out, QString *error = nullptr);

// Text of template bytes as the XML reader gets it: UTF-8 with stray Windows-1252 bytes repaired.
QString RepairedText(const QByteArray &bytes);

// The template objects (name, class) for an editor, in document order.
struct ObjectRef
{
    QString name, className, band;
    double left = 0, top = 0, width = 0, height = 0;
    QString text, fontName;
    int fontHeight = 0;
};
bool ListObjects(const QByteArray &bytes, QList<ObjectRef> &out, QString *error = nullptr);

// Rewrites the attributes of the object called name; attributes not present are added.
// Returns the new template bytes (UTF-8), or an empty array with error set.
QByteArray SetObjectAttributes(const QByteArray &bytes, const QString &name,
                               const QList<QPair<QString, QString>> &attributes, QString *error = nullptr);

} // namespace Report
