// The data tools pages that edit one large field of the current record: "Memo", "Image", "Blob".
#include "grid/dbtool.h"

#include "grid/dbtool_p.h"

#include "common/fileio.h"
#include "common/showerrors.h"
#include "common/messages.h"
#include "common/picture.h"
#include "common/texthelpers.h"
#include "platform/db/dataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/error.h"
#include "report/printlines.h"
#include "toolkit/blob.h"
#include "toolkit/copypaste.h"
#include "toolkit/fieldlist.h"
#include "toolkit/recordcommand.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace dbtool;

namespace {

// Entries alternate between a description and its patterns, separated by "|". The first entry
// lists every extension at once, so a single choice shows all picture types imageLoad accepts.
const QString PictureOpenFilter = QStringLiteral(
    "Alle (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)|"
    "*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf|"
    "GIF-Bild (*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|JPEG-Grafikdatei (*.jpg)|*.jpg|"
    "JPEG-Grafikdatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|TIFF-Grafiken (*.tif)|*.tif|"
    "TIFF-Grafiken (*.tiff)|*.tiff|Symbole (*.ico)|*.ico|Erweiterte Metadateien (*.emf)|*.emf|"
    "Metadateien (*.wmf)|*.wmf");
// Saving offers JPEG only, and imageSave also passes "jpg" as the default extension to match.
const QString PictureSaveFilter = QStringLiteral("JPEG-Grafikdatei (*.jpg)|*.jpg");

// Puts the line count in front of the translated question; for example, 12 lines gives "12 "
// followed by the translated text.
QString askPrintLines(int count)
{
    return QString::number(count) + QLatin1Char(' ') + Translate(QStringLiteral("TdbTool.q_print_lines"), QStringLiteral("Zeilen drucken?"));
}

} // namespace

// Inserts the system locale's group separator every three digits, counting from the right of the
// absolute value, then puts the sign back in front. If the locale has no separator, "," is used.
QString dbtool::groupedNumber(qint64 n)
{
    const QLocale locale = QLocale::system();
    QString sep = locale.groupSeparator();
    if (sep.isEmpty())
        sep = QStringLiteral(",");
    QString digits = QString::number(n < 0 ? -n : n);
    // Inserting from the right keeps earlier positions valid, and stopping at i > 0 avoids a
    // leading separator. For example, "1234567" becomes "1234,567" at i = 4 and "1,234,567" at i =
    // 1.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, sep);
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

// Builds the Memo, Image and Blob pages and wires their buttons to the handlers below. Each OK
// button sets Ok before accept(), so that Memo, Image and Blob can tell OK apart from a plain
// close once runPage returns.
void TdbTool::buildEditorPages()
{
    tabMemo = newPage(Pages, QStringLiteral("Memo"), 635, 332);
    tabMemo->setObjectName(QStringLiteral("tabMemo"));
    {
        auto *box = new QVBoxLayout(tabMemo);
        dbMemo = new DBMemo(tabMemo);
        dbMemo->setObjectName(QStringLiteral("dbMemo"));
        dbMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->addWidget(dbMemo, 1);
        btMemoPrint = button(QStringLiteral("&Drucken"), tabMemo, QStringLiteral("btMemoPrint"));
        btMemoLoad = button(QStringLiteral("&Laden.."), tabMemo, QStringLiteral("btMemoLoad"));
        btMemoDelete = button(QStringLiteral("&Löschen"), tabMemo, QStringLiteral("btMemoDelete"));
        btMemoSave = button(QStringLiteral("&Speichern.."), tabMemo, QStringLiteral("btMemoSave"));
        btMemoOk = button(QStringLiteral("OK"), tabMemo, QStringLiteral("btMemoOk"));
        markDefault(btMemoOk);
        box->addLayout(buttonRow({btMemoPrint, btMemoLoad, btMemoDelete, btMemoSave}, false));
        // buttonRow's layout was handed straight to addLayout, so it is fetched back as the box's
        // last item to append OK after the four buttons.
        box->itemAt(box->count() - 1)->layout()->addWidget(btMemoOk);
        connect(btMemoPrint, &QPushButton::clicked, this, &TdbTool::memoPrint);
        connect(btMemoLoad, &QPushButton::clicked, this, &TdbTool::memoLoad);
        // Delete on the Memo page shares clearBlobField with the Blob page; clearBlobField reloads
        // dbMemo only while the Memo page is current.
        connect(btMemoDelete, &QPushButton::clicked, this, &TdbTool::clearBlobField);
        connect(btMemoSave, &QPushButton::clicked, this, &TdbTool::memoSave);
        connect(btMemoOk, &QPushButton::clicked, this, [this] {
            Ok = true;
            accept();
        });
    }

    tabImage = newPage(Pages, QStringLiteral("Image"), 628, 404);
    tabImage->setObjectName(QStringLiteral("tabImage"));
    {
        auto *box = new QVBoxLayout(tabImage);
        scrImg = new QScrollArea(tabImage);
        scrImg->setObjectName(QStringLiteral("scrImg"));
        Img = new QLabel;
        Img->setObjectName(QStringLiteral("Img"));
        Img->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // With scaled contents, imageZoom can zoom the picture just by resizing the label.
        Img->setScaledContents(true);
        scrImg->setWidget(Img);
        scrImg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        box->addWidget(scrImg, 1);
        lImgName = new QLabel(tabImage);
        lImgName->setObjectName(QStringLiteral("lImgName"));
        edImgZoom = new QCheckBox(QStringLiteral("Zoom / Page"), tabImage);
        edImgZoom->setObjectName(QStringLiteral("edImgZoom"));
        edImgJpg = new QCheckBox(QStringLiteral("Convert -> jpg"), tabImage);
        edImgJpg->setObjectName(QStringLiteral("edImgJpg"));
        auto *info = new QHBoxLayout;
        info->addWidget(lImgName, 1);
        info->addWidget(edImgZoom);
        info->addWidget(edImgJpg);
        box->addLayout(info);
        btImgLoad = button(QStringLiteral("&Laden.."), tabImage, QStringLiteral("btImgLoad"));
        btImgDelete = button(QStringLiteral("&Löschen"), tabImage, QStringLiteral("btImgDelete"));
        btImgSave = button(QStringLiteral("&Speichern.."), tabImage, QStringLiteral("btImgSave"));
        btImgOk = button(QStringLiteral("OK"), tabImage, QStringLiteral("btImgOk"));
        markDefault(btImgOk);
        auto *cancel = button(QStringLiteral("Abbrechen"), tabImage, QStringLiteral("btImgCancel"));
        auto *row = buttonRow({btImgLoad, btImgDelete, btImgSave}, false);
        row->addWidget(btImgOk);
        row->addWidget(cancel);
        box->addLayout(row);
        connect(btImgLoad, &QPushButton::clicked, this, &TdbTool::imageLoad);
        connect(btImgDelete, &QPushButton::clicked, this, &TdbTool::imageDelete);
        connect(btImgSave, &QPushButton::clicked, this, &TdbTool::imageSave);
        // Toggling zoom resizes at once; showPicture also calls imageZoom after every new picture.
        connect(edImgZoom, &QCheckBox::toggled, this, &TdbTool::imageZoom);
        connect(btImgOk, &QPushButton::clicked, this, [this] {
            Ok = true;
            accept();
        });
        // Cancel leaves Ok false, and with Ok false Image stores nothing.
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    tabBlob = newPage(Pages, QStringLiteral("Blob"), 563, 156);
    tabBlob->setObjectName(QStringLiteral("tabBlob"));
    {
        auto *grid = new QGridLayout(tabBlob);
        lBlobSize = new QLabel(QStringLiteral("Size: 0"), tabBlob);
        lBlobSize->setObjectName(QStringLiteral("lBlobSize"));
        lBlobFileName = new QLabel(tabBlob);
        lBlobFileName->setObjectName(QStringLiteral("lBlobFileName"));
        lBlobTyp = new QLabel(tabBlob);
        lBlobTyp->setObjectName(QStringLiteral("lBlobTyp"));
        grid->addWidget(lBlobSize, 0, 0);
        grid->addWidget(lBlobTyp, 0, 1);
        grid->addWidget(lBlobFileName, 1, 0, 1, 2);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(2, 1);
        btBlobLoad = button(QStringLiteral("&Laden.."), tabBlob, QStringLiteral("btBlobLoad"));
        btBlobDelete = button(QStringLiteral("&Löschen"), tabBlob, QStringLiteral("btBlobDelete"));
        btBlobSave = button(QStringLiteral("&Speichern.."), tabBlob, QStringLiteral("btBlobSave"));
        btBlobOk = button(QStringLiteral("OK"), tabBlob, QStringLiteral("btBlobOk"));
        markDefault(btBlobOk);
        auto *row = buttonRow({btBlobLoad, btBlobDelete, btBlobSave}, false);
        row->addWidget(btBlobOk);
        grid->addLayout(row, 3, 0, 1, 2);
        connect(btBlobLoad, &QPushButton::clicked, this, &TdbTool::blobLoad);
        connect(btBlobDelete, &QPushButton::clicked, this, &TdbTool::clearBlobField);
        connect(btBlobSave, &QPushButton::clicked, this, &TdbTool::blobSave);
        connect(btBlobOk, &QPushButton::clicked, this, [this] {
            Ok = true;
            accept();
        });
    }
}

// --- Memo

bool TdbTool::Memo(DataSet *ds, const QString &field, bool readOnly)
{
    // Ok and Resu start false on every call. During the page, Resu can turn true through memoLoad
    // or clearBlobField, and that value is returned even when the dialog is closed without OK.
    Resu = Ok = false;
    FileName.clear();
    showPage(tabMemo, true);
    m_fieldx = field;
    // The data field is emptied before the source changes and set again after setDataSource. The
    // control is therefore attached to the field only once DBx has been rebound to ds.
    dbMemo->setDataField(QString());
    bind(ds);
    dbMemo->setDataSource(DBx);
    dbMemo->setDataField(field);
    dbMemo->setReadOnly(readOnly);
    // This snapshot is compared with the text after the page, to tell whether OK should count as a
    // change.
    const QString before = dbMemo->toPlainText();
    try {
        runPage();
    } catch (...) {
        dbMemo->setDataField(QString());
        throw;
    }
    const QString after = dbMemo->toPlainText();
    dbMemo->setDataField(QString());
    if (Ok && after != before) {
        // Text that holds only blanks or line breaks, such as "\r\n  ", is written as an empty
        // string, so the field does not keep invisible content.
        if (after.trimmed().isEmpty() && !after.isEmpty() && ds)
            SetFieldValue(ds, field, QString());
        Resu = true;
    }
    return Resu;
}

void TdbTool::memoPrint()
{
    const QStringList lines = TextToLines(dbMemo->toPlainText());
    if (AskYesNo(askPrintLines(int(lines.size()))))
        PrintLines(lines, QStringLiteral("Memo"), QStringLiteral("A"), 8, 0);
}

// Nothing happens when no file is chosen, no dataset is bound, or the "editadd" record command
// fails. A read error is shown and leaves the field untouched.
void TdbTool::memoLoad()
{
    const QString name = chooseOpenFile(QStringLiteral("Öffnen"), TextFilter);
    DataSet *ds = data();
    if (name.isEmpty() || !ds || !RecordCommand(ds, QStringLiteral("editadd"), 0))
        return;
    QString text;
    try {
        text = DecodeText(ReadFileBytes(name));
    } catch (const DbError &e) {
        ShowError(e.message());
        return;
    }
    dbMemo->setFocus();
    // Splitting with TextToLines and joining with "\r\n" stores every line break the same way,
    // whatever the file used.
    SetFieldValue(ds, m_fieldx, TextToLines(text).join(QStringLiteral("\r\n")));
    // The value went to the dataset directly, so the control must reload to show it.
    dbMemo->reload();
    FileName = name;
    Resu = true;
}

// Asks first and puts the record into "edit" before clearing the field. FileName and FileExt are
// emptied so that refreshBlobLabels takes the type from the now-empty field again.
void TdbTool::clearBlobField()
{
    DataSet *ds = data();
    if (!ds || !AskYesNo(Translate(QStringLiteral("q_delete"), QStringLiteral("Löschen?"))))
        return;
    if (!RecordCommand(ds, QStringLiteral("edit"), 0))
        return;
    if (::Field *f = ds->FindField(m_fieldx))
        f->Clear();
    FileName.clear();
    FileExt.clear();
    Resu = true;
    if (Pages->currentWidget() == tabMemo)
        dbMemo->reload();
    refreshBlobLabels();
}

void TdbTool::memoSave()
{
    // Saves the editor's current text, so edits not yet stored in the record are included.
    const QString name = chooseSaveFile(QStringLiteral("Speichern"), TextFilter, QStringLiteral("txt"));
    if (!name.isEmpty())
        saveLines(TextToLines(dbMemo->toPlainText()), name);
}

// --- Image

void TdbTool::showPicture()
{
    // An empty picture leaves a blank 10×10 label instead of the last image.
    if (m_picture->isEmpty()) {
        Img->setPixmap(QPixmap());
        Img->resize(10, 10);
    } else {
        Img->setPixmap(QPixmap::fromImage(m_picture->image()));
    }
    imageZoom();
}

// With zoom ticked, the picture's size is fitted to the scroll area's viewport, keeping the aspect
// ratio; for example, 2000×1000 in a 500×400 viewport gives 500×250. Otherwise the label takes the
// picture's own size.
void TdbTool::imageZoom()
{
    if (m_picture->isEmpty()) {
        Img->resize(10, 10);
    } else if (edImgZoom->isChecked()) {
        const QSize room = scrImg->viewport()->size();
        Img->resize(m_picture->image().size().scaled(room, Qt::KeepAspectRatio));
    } else {
        Img->resize(m_picture->image().size());
    }
    Img->move(0, 0);
}

bool TdbTool::Image(DataSet *ds, const QString &field, const QString &fileName)
{
    Resu = false;
    FileName = fileName;
    showPage(tabImage, true);
    edImgJpg->setChecked(false);
    bind(ds);
    m_fieldx = field;
    Ok = false;
    try {
        // The loader fills m_picture and returns the stored extension. It throws for content it
        // does not handle.
        FileExt = PictureLoader()(ds, field, *m_picture);
    } catch (const DbError &) {
        // The loader shows bitmaps, JPEG and icons; other pictures Qt reads (PNG, GIF) are
        // pictures all the same and stay on this page. Anything else is a plain blob.
        const ::Field *f = ds ? ds->FindField(field) : nullptr;
        // A missing field, or content Qt cannot read as a picture either, hands the call over to
        // the Blob page and returns its result.
        if (!f || !m_picture->loadFromData(f->AsBytes()))
            return Blob(ds, field, fileName);
        FileExt = BlobFileType(ds, field);
    }
    lImgName->setText(fileName.isEmpty() ? FileExt : QFileInfo(fileName).fileName());
    showPicture();
    runPage();
    // imageLoad may have replaced FileName, in which case the extension comes from the new file.
    // The dot is then removed, for example ".PNG" becomes "PNG".
    if (!FileName.isEmpty())
        FileExt = extensionOf(FileName);
    FileExt.remove(QLatin1Char('.'));
    // Nothing is stored without OK, even after a load or delete. With OK, Resu is true if the
    // picture was loaded or deleted on the page, or if "Convert -> jpg" is ticked and the
    // extension is not jpg in any case. So "png" with the box ticked is converted and stored,
    // while "JPG" with no other change stores nothing.
    if (!Ok)
        Resu = false;
    else if (edImgJpg->isChecked() && !FileExt.isEmpty() && FileExt.compare(QLatin1String("jpg"), Qt::CaseInsensitive) != 0)
        Resu = true;
    if (Resu) {
        // The return value of RecordCommand is not checked here; the picture is stored regardless.
        RecordCommand(ds, QStringLiteral("editadd"), 2);
        if (edImgJpg->isChecked())
            ConvertToJpeg(*m_picture);
        StorePicture(*m_picture, ds, field);
    }
    return Resu;
}

void TdbTool::imageLoad()
{
    const QString name = chooseOpenFile(QStringLiteral("Bild laden"), PictureOpenFilter);
    if (name.isEmpty())
        return;
    // Reads into a separate Picture, so an unreadable file leaves the current picture as it was.
    Picture loaded;
    if (!loaded.loadFromFile(name)) {
        ShowError(QStringLiteral("Die Datei ist kein lesbares Bild: ") + MessagePath(name));
        return;
    }
    *m_picture = loaded;
    showPicture();
    FileName = name;
    lImgName->setText(QFileInfo(name).fileName());
    Resu = true;
}

void TdbTool::imageDelete()
{
    // Only the in-memory picture is cleared. Because Resu is set to true, the empty picture is
    // handed to StorePicture if the page ends with OK.
    m_picture->clear();
    showPicture();
    FileName.clear();
    FileExt.clear();
    lImgName->clear();
    Resu = true;
}

void TdbTool::imageSave()
{
    // With no picture there is nothing to write, so no dialog opens.
    if (m_picture->isEmpty())
        return;
    const QString name = chooseSaveFile(QStringLiteral("Speichern"), PictureSaveFilter, QStringLiteral("jpg"), FileName);
    if (name.isEmpty())
        return;
    ShowErrors([&] {
        SavePicture(*m_picture, name);
    });
}

// --- Blob

bool TdbTool::Blob(DataSet *ds, const QString &field, const QString &fileName)
{
    // FileExt is first taken from the given name, so refreshBlobLabels asks the field for its type
    // only when no name was passed. After the page, FileExt follows FileName again, which blobLoad
    // may have replaced. Resu is returned whether or not OK was pressed.
    Resu = false;
    FileName = fileName;
    FileExt = extensionOf(fileName);
    showPage(tabBlob);
    bind(ds);
    m_fieldx = field;
    refreshBlobLabels();
    Ok = false;
    runPage();
    FileExt = extensionOf(FileName);
    return Resu;
}

void TdbTool::refreshBlobLabels()
{
    DataSet *ds = data();
    // Shows 0 when there is no dataset or it is not active, for example "Size: 0 byte".
    Size = ds && ds->Active() ? BlobSize(ds, m_fieldx) : 0;
    lBlobSize->setText(QStringLiteral("Size: ") + groupedNumber(Size) + QStringLiteral(" byte"));
    lBlobFileName->setText(FileName);
    if (FileExt.isEmpty() && ds && ds->Active())
        FileExt = BlobFileType(ds, m_fieldx);
    FileExt.remove(QLatin1Char('.'));
    lBlobTyp->setText(FileExt);
}

void TdbTool::blobLoad()
{
    const QString name = chooseOpenFile(QStringLiteral("Öffnen"), AnyFilter);
    DataSet *ds = data();
    // Uses the same guard order as memoLoad: first a file name, then a dataset, then a successful
    // "editadd".
    if (name.isEmpty() || !ds || !RecordCommand(ds, QStringLiteral("editadd"), 1))
        return;
    try {
        LoadBlobFromFile(ds, m_fieldx, name);
    } catch (const DbError &e) {
        ShowError(e.message());
        return;
    }
    FileName = name;
    FileExt = extensionOf(name);
    Resu = true;
    refreshBlobLabels();
}

// The confirmation appears only when SaveBlobToFile reports success. A failure, returned or
// thrown, ends silently.
void TdbTool::blobSave()
{
    const QString name = chooseSaveFile(QStringLiteral("Speichern"), AnyFilter, QString(), FileName);
    DataSet *ds = data();
    if (name.isEmpty() || !ds)
        return;
    bool saved = false;
    try {
        saved = SaveBlobToFile(ds, m_fieldx, name);
    } catch (const DbError &) {
        // A content that cannot be written gives no message.
    }
    if (saved)
        MessageByKind(quoted(MessagePath(name)) + QLatin1Char(' ') + Translate(QStringLiteral("i_save"), QStringLiteral("gesichert")),
                      QStringLiteral("i"));
}
