#pragma once
// A BIFF worksheet stream: BOF, label and number cells, EOF. Shared by the dataset export and
// the report export.

#include "common/texthelpers.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <initializer_list>

class BiffStream
{
public:
    // A label's length must fit its record's length.
    static constexpr int MaxLabelBytes = 0xFFFF - 8;

    explicit BiffStream(QIODevice *device) : m_device(device) {}

    void bof() { record(0x0809, {0x0000, 0x0010, 0x0000, 0x0000}); }
    void eof()
    {
        put16(0x000A);
        put16(0x0000);
    }

    void label(int row, int col, const QString &text)
    {
        QByteArray bytes = EncodeCp1252(ReplaceAll(text, QStringLiteral("\r\n"), QStringLiteral("\n")));
        if (bytes.size() > MaxLabelBytes)
            bytes.truncate(MaxLabelBytes);
        put16(0x0204);
        put16(quint16(8 + bytes.size()));
        put16(quint16(row));
        put16(quint16(col));
        put16(0);
        put16(quint16(bytes.size()));
        m_out += bytes;
    }

    void number(int row, int col, double value)
    {
        put16(0x0203);
        put16(0x000E);
        put16(quint16(row));
        put16(quint16(col));
        put16(0);
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        char le[8];
        qToLittleEndian(bits, le);
        m_out.append(le, 8);
    }

    // Hands the collected bytes to the device now and then, so memory stays small.
    bool flush(bool force = false)
    {
        if (!force && m_out.size() < (1 << 20))
            return true;
        const bool ok = m_device->write(m_out) == m_out.size();
        m_out.clear();
        return ok;
    }

private:
    void put16(quint16 v)
    {
        char le[2];
        qToLittleEndian(v, le);
        m_out.append(le, 2);
    }
    void record(quint16 type, std::initializer_list<quint16> words)
    {
        put16(type);
        put16(quint16(words.size() * 2));
        for (quint16 w : words)
            put16(w);
    }

    QIODevice *m_device;
    QByteArray m_out;
};

