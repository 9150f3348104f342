#include "support/testfiles.h"

// The source folder of the tests comes from the build: __FILE__ may be relative to the build
// folder (a compiler cache rewrites paths), and tests run from another folder.
QString testSourceFile(const QString &relative)
{
    return QStringLiteral(MERILO_TEST_SOURCE_DIR "/") + relative;
}
