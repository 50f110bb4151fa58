// The hints reader over any bytes: it never crashes, and every hint text keeps its line
// breaks as CR LF only.
#include <cstdint>
#include <cstdlib>

#include "hints_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<THint> hints;
    THintsFile::Read(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                     hints);
    for (const THint& hint : hints) {
        const QString text = hint.Text;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) std::abort();
        }
    }
    return 0;
}
