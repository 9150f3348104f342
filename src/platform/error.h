#pragma once
// The one error class of the platform layer. Everything the platform raises (engine errors,
// dataset misuse, file errors of the settings store) is a DbError carrying its message; the
// toolkit catches exactly this class and lets anything else pass.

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
