#pragma once
// Splits RTF bytes into tokens. It never allocates: every token points into the input, which
// must outlive the tokenizer. Every call consumes at least one byte until the input ends, so a
// loop over next() always terminates, whatever the bytes are.

#include <QByteArray>
#include <QByteArrayView>

#include <array>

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

    // The code page of the text that follows. In a double-byte code page (932, 936, 949, 950)
    // a lead byte in raw text takes the next byte with it, even where that is a '\\', '{' or
    // '}': such trail bytes are part of a character, not RTF. Other code pages read bytes alone.
    void setCodePage(int codePage);

private:
    bool isLead(char c) const { return m_lead && (*m_lead)[static_cast<unsigned char>(c)]; }

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    const std::array<bool, 256> *m_lead = nullptr;
};
