#pragma once
// The one error class of the program's lower layers. Everything the platform raises (engine
// errors, dataset misuse) and the file errors of the helpers here and of the settings store are
// a DbError carrying its message; the toolkit catches exactly this class and lets anything else
// pass. It lives in common/, the lowest layer, so that every layer can raise it.

#include <QString>
#include <exception>
#include <string>

class DbError : public std::exception
{
public:
    explicit DbError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};
