#pragma once
// Code pages as RTF names them: the Windows code page behind a \fcharset, a decoder for a code
// page number, and the Windows-1252 byte of a character for the writer.

#include <QByteArrayView>
#include <QString>

namespace Rtf {

// The Windows code page of an RTF \fcharset value; 0 when the charset names none (symbol fonts,
// unknown values).
int codePageForCharset(int charset);

// Decodes bytes in the given Windows code page. Unknown or unsupported code pages decode as
// Windows-1252. Incomplete multi-byte sequences at the end become replacement characters.
QString decode(QByteArrayView bytes, int codePage);

// The Windows-1252 byte for c, or 0 when c has none. ASCII maps to itself.
unsigned char cp1252Byte(char16_t c);

} // namespace Rtf
