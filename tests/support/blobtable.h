#pragma once
// A memory dataset with an integer "Id" and one blob-like field "Content", one record per
// given content (a null QByteArray stores null), standing on the first record.

#include "platform/db/memdataset.h"

#include <QByteArray>
#include <QList>
#include <memory>

std::unique_ptr<MemDataSet> MakeBlobTable(const QList<QByteArray> &contents, FieldType type = ftBlob);

// A small RTF document with one paragraph of text.
QByteArray SimpleRtf(const QString &text);
