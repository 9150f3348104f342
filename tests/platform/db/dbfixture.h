#pragma once
// A fresh embedded database in a temporary folder, opened through the Access connection text.

#include "platform/db/sqlconnection.h"
#include "support/entrydb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("info.mdb"));
        ConnectNewDatabase(con, file);
    }
    // First column of the first row of a query, as text ("<null>" for null).
    QString scalar(const QString &sql, const QVariantList &params = QVariantList());

    QTemporaryDir dir;
    QString file;
    SqlConnection con;
};
