// Feeds arbitrary bytes to the report template reader; what it accepts is laid out over pages
// with a small data source, so the engine's layout must end on any template.

#include "platform/report/reportengine.h"
#include "platform/report/reporttemplate.h"

#include <QGuiApplication>
#include <QImageReader>

#include <cstddef>
#include <cstdint>

namespace {

class FuzzData : public Report::DataProvider
{
public:
    bool value(const QString &, const QString &field, QVariant &v) override
    {
        if (field == u"Content")
            v = QByteArray("{\\rtf1 Text\\par Mehr\\par}");
        else
            v = QStringLiteral("Wert");
        return true;
    }
    int recordCount(const QString &) override { return 3; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    // Never destroyed: torn down at exit, the font caches would be reported as leaks of the
    // last input.
    static QGuiApplication *app = new QGuiApplication(appArgc, appArgv);
    (void)app;
    QImageReader::setAllocationLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Report::Template t;
    QString error;
    if (!Report::ReadTemplate(bytes, t, &error)) {
        if (error.isEmpty())
            __builtin_trap();   // a refusal always says why
        return 0;
    }
    // Keep layout small: the fuzzer looks for crashes and hangs, not for huge page counts.
    for (Report::Page &p : t.pages)
        for (Report::Band &b : p.bands)
            for (Report::Object &o : b.objects) {
                o.width = qMin(o.width, 2000.0);
                o.height = qMin(o.height, 2000.0);
            }
    FuzzData source;
    Report::Engine engine;
    engine.start(t, &source);
    for (int i = 0; i < 50 && engine.step(); ++i) {
    }
    return 0;
}
