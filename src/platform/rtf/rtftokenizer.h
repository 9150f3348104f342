#pragma once
// Splits RTF bytes into tokens. It never allocates: every token points into the input, which
// must outlive the tokenizer. Every call consumes at least one byte until the input ends, so a
// loop over next() always terminates, whatever the bytes are.

#include <QByteArray>
#include <QByteArrayView>

struct RtfToken
{
    enum Kind {
        End,         // input exhausted
        GroupStart,  // {
        GroupEnd,    // }
        Word,        // control word: word + optional param; \<CR|LF> comes as "par"
        Symbol,      // control symbol: the character in symbol (\~ \- \_ \* \| \: ...)
        Hex,         // \'hh: the byte in param
        Text,        // run of plain bytes (no CR/LF) in data
        Binary,      // the bytes following \binN, clamped to what the input holds
    };

    Kind kind = End;
    QByteArrayView word;
    QByteArrayView data;
    int param = 0;
    bool hasParam = false;
    char symbol = 0;
};

class RtfTokenizer
{
public:
    explicit RtfTokenizer(QByteArrayView input) : m_in(input) {}

    RtfToken next();

    // Skips up to and including the '}' that closes the group whose '{' was read last.
    // Escaped braces and \bin data are honoured; nesting costs no memory.
    void skipGroup();

    qsizetype position() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_in.size(); }

private:
    QByteArrayView m_in;
    qsizetype m_pos = 0;
};
