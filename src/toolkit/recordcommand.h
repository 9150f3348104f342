#pragma once
// The one way windows change a dataset's state: command words ("new", "edit", "post", "del",
// "next" …) with a uniform error handling. Platform errors are caught, remembered as the last
// record error, appended to the record error log and, by error mode, dropped (0), followed by a
// cancel (-1), shown (1) or raised again (2).

#include <QString>
#include <QStringList>
#include <stdexcept>

class DataSet;

// The general error raised in error mode 2. It is not a platform error, so a toolkit caller
// that catches only platform errors lets it pass.
class RecordError : public std::runtime_error
{
public:
    explicit RecordError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

bool RecordCommand(DataSet *ds, const QString &command, int errorMode = 0);
bool PostPending(DataSet *ds, bool cancelOnError, bool raiseAgain);
int DeleteAllRecords(DataSet *ds, bool report);

// Process-wide record error state.
QString &LastRecordError();
bool &RecordErrorFlag();
QStringList &RecordErrorLog();
