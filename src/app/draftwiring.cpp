#include "app/draftwiring.h"

#include "app/merilomain.h"
#include "common/messages.h"
#include "common/showerrors.h"
#include "data/adolib.h"
#include "data/drafts.h"
#include "data/infostore.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/sqldataset.h"
#include "platform/dbwidgets/dbcontrols.h"
#include "platform/dbwidgets/dbrichedit.h"
#include "platform/dbwidgets/richbytes.h"
#include "platform/error.h"
#include "richtext/dbrtfform.h"

namespace {

bool editing(DataSet *ds)
{
    return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

// Puts the draft's values into the form, unsaved: the entry is opened for editing (or a new
// one begun) and stays so until "Ok".
void restore(TMeriloMain *w, const EntryDraft &d)
{
    DataSet *ds = dbm->aInfo.get();
    if (d.isNew || d.entryId <= 0) {
        ds->Append();
    } else {
        ADOLib->QueryOpen(dbm->aInfo.get(), QStringLiteral("select * from Info where Id=") + QString::number(d.entryId),
                          QStringLiteral("*"));
        if (ds->IsEmpty())
            ds->Append();   // the entry is gone: what was typed becomes a new one
        else
            ds->Edit();
    }
    ds->FieldByName(QStringLiteral("Title"))->SetAsString(d.title);
    ds->FieldByName(QStringLiteral("Tag"))->SetAsString(d.tag);
    ds->FieldByName(QStringLiteral("Link"))->SetAsString(d.link);
    ds->FieldByName(QStringLiteral("Content"))->SetAsBytes(d.body);
    if (w->RtfForm && w->RtfForm->Editor)
        SetDocumentBytes(w->RtfForm->Editor->document(), d.body);
}

} // namespace

DraftKeeper *SetUpDrafts(TMeriloMain *w)
{
    auto *keeper = new DraftKeeper(w);
    keeper->Connection = []() { return dbm ? dbm->ADOConnection1.get() : nullptr; };
    // The body comes from the editor's document: the record's field may lag behind it.
    keeper->Collect = [w]() -> std::optional<EntryDraft> {
        DataSet *ds = dbm ? dbm->aInfo.get() : nullptr;
        if (!editing(ds))
            return std::nullopt;
        EntryDraft d;
        d.isNew = ds->State() == DataSetState::Insert;
        d.entryId = d.isNew ? 0 : ds->FieldByName(QStringLiteral("Id"))->AsLargeInt();
        d.title = w->DBEdit1->text();
        d.tag = w->DBMemo1->toPlainText();
        d.link = w->eAblage->text();
        if (w->RtfForm && w->RtfForm->Editor)
            d.body = w->RtfForm->Editor->currentBytes();   // the stored body while one is still being read
        return d;
    };

    std::optional<EntryDraft> d;
    ShowErrors([&] {
        d = keeper->pending();
    });
    if (d) {
        if (Dialogs().messageBox(RestoreDraftQuestion(*d), MsgType::Confirmation, mbYes | mbNo, MessageTexts()) == mrYes) {
            ShowErrors([&] {
                restore(w, *d);
            });
        } else {
            keeper->discard();
        }
    }

    auto touched = [keeper]() {
        if (dbm && editing(dbm->aInfo.get()))
            keeper->changed();
    };
    QObject::connect(w->DBEdit1, &QLineEdit::textChanged, keeper, touched);
    QObject::connect(w->eAblage, &QLineEdit::textChanged, keeper, touched);
    QObject::connect(w->DBMemo1, &QPlainTextEdit::textChanged, keeper, touched);
    if (w->RtfForm && w->RtfForm->Editor)
        QObject::connect(w->RtfForm->Editor, &QTextEdit::textChanged, keeper, touched);   // the document changes per entry
    // Saved or cancelled: the draft has served its purpose.
    QObject::connect(dbm->dsInfo, &DataSource::stateChanged, keeper, [keeper]() {
        if (dbm && dbm->aInfo->State() == DataSetState::Browse)
            keeper->discard();
    });
    return keeper;
}
