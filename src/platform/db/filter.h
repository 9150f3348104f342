#pragma once
// The client-side filter language: bracketed or bare field names, quoted strings, numbers,
// true/false/null, = < > <= >= <>, [not] like with % and _, is [not] null, and, or, not,
// parentheses. Parsing throws DbError naming the position where the text stops making sense;
// brackets and "not" nest at most 256 deep, while and/or lists may be as long as memory allows.

#include "platform/db/field.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class DataSet;
struct FilterNode;

class FilterExpression
{
public:
    ~FilterExpression();
    // Throws DbError for text that does not parse. An empty text gives nullptr.
    static std::unique_ptr<FilterExpression> Parse(const QString &text);
    // Resolves field names and converts literals to the types of the fields they meet;
    // throws DbError for unknown fields and literals that cannot fit.
    void Bind(const DataSet &dataSet);
    bool Matches(const QVariant *values) const;

private:
    FilterExpression() = default;
    std::unique_ptr<FilterNode> m_root;
    QString m_text;
};
