/*
 * Turns RTF byte runs into text for a Windows code page and finds the Windows-1252 byte of a
 * character for writing. decode reads pure ASCII directly, else maps the code page to a Qt codec
 * name and decodes with a decoder cached per thread and page. Without a name, or when the codec is
 * unavailable, it falls back to the built-in 1252 table, which cp1252Byte also searches in
 * reverse.
 */
#include "platform/rtf/rtfcodepage.h"

#include <QStringDecoder>

#include <memory>
#include <unordered_map>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined ones.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Code pages not listed here, 1252 among them, return nullptr and decode through the built-in
// table.
const char *codecName(int codePage)
{
    switch (codePage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 866: return "IBM866";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

// One byte per UTF-16 unit: bytes outside 0x80..0x9F keep their value as the code point, and so do
// the unassigned ones inside that range.
QString decodeCp1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80 && b < 0xA0) {
            const char16_t c = kCp1252High[b - 0x80];
            dst[i] = c ? c : char16_t(b);
        } else {
            dst[i] = b;
        }
    }
    return out;
}

} // namespace

namespace Rtf {

// Unlisted charsets give 0, which codecName does not know either, so decode then reads 1252.
int codePageForCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    default: return 0;
    }
}

QString decode(QByteArrayView bytes, int codePage)
{
    // Bytes all below 0x80 are read as Latin-1 with no codec lookup.
    bool ascii = true;
    for (const char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    const char *name = codecName(codePage);
    if (!name)
        return decodeCp1252(bytes);
    // One stateless decoder per code page; decoders are not thread-safe, so one set per thread.
    thread_local std::unordered_map<int, std::unique_ptr<QStringDecoder>> decoders;
    std::unique_ptr<QStringDecoder> &dec = decoders[codePage];
    if (!dec)
        dec = std::make_unique<QStringDecoder>(name, QStringDecoder::Flag::Stateless);
    // An invalid decoder stays in the map, so later calls for that page fall back at once without
    // building another.
    if (!dec->isValid())
        return decodeCp1252(bytes);
    return dec->decode(bytes);
}

unsigned char cp1252Byte(char16_t c)
{
    // Characters below 0x80 and in 0xA0..0xFF are their own byte; others are searched in the
    // 0x80..0x9F table. A return of 0 means no byte, and the NUL character also gives 0.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

} // namespace Rtf
