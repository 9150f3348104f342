// Feeds arbitrary bytes to the RTF reader, writes the resulting document back as RTF and reads
// that again. Besides crashes, hangs and leaks it checks that saving what was read is stable:
// writing the re-read document must give the same bytes as the first writing.

#include "platform/rtf/rtfreader.h"
#include "platform/rtf/rtfwriter.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    static QGuiApplication app(appArgc, appArgv);
    // Pictures in the input may claim huge sizes; keep decoding within the fuzzer's memory.
    QImageReader::setAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument doc;
    RtfReader::read(bytes, &doc);
    const QByteArray first = RtfWriter::toRtf(&doc);
    QTextDocument again;
    RtfReader::read(first, &again);
    const QByteArray second = RtfWriter::toRtf(&again);
    if (second != first) {
        std::fprintf(stderr, "Unstable save.\nFirst:\n%s\nSecond:\n%s\n", first.constData(),
                     second.constData());
        std::abort();
    }
    return 0;
}
