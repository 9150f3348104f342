#pragma once
// The "like" comparison of the engine and of the client-side filter: "%" any run, "_" one
// character, letter case ignored for all of Unicode (simple case folding per code point).

#include <QString>
#include <QStringView>

class LikePattern
{
public:
    explicit LikePattern(const QString &pattern, QChar escape = QChar());
    bool Matches(QStringView text) const;

private:
    enum class Kind { General, Contains, Prefix, Suffix, Exact, Anything };
    Kind m_kind = Kind::General;
    QString m_folded;   // folded pattern (General) or the literal part (the other kinds)
    QChar m_escape;
};

bool LikeMatch(QStringView pattern, QStringView text, QChar escape = QChar());
