// Command specs from arbitrary bytes: no crash, no hang, and no control the bar lacks is
// ever touched.
#include "grid/commandspec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString spec = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    VisibilityMap map;
    const qsizetype names = map.shown.size();
    ApplyCommandSpec(spec, map);
    if (map.shown.size() != names)
        std::abort();
    return 0;
}
