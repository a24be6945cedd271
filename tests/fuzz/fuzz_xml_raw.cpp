// The raw-text search of $XML: any text, path, separator and case flag.
// The result is always a piece of the text, and nothing may crash.

#include "modules/xml/QyrXmlNode.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const bool ignoreCase = fdp.ConsumeBool();
    const QChar sep = fdp.ConsumeBool() ? QChar(u'.') : QChar(fdp.ConsumeIntegral<char16_t>());
    const std::string p = fdp.ConsumeRandomLengthString(64);
    const std::string t = fdp.ConsumeRemainingBytesAsString();
    const QString path = QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
    const QString text = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    const QString result = QyrXmlFindRaw(text, path, sep, ignoreCase);
    Check(result.isEmpty() || text.contains(result), "the result is a piece of the text");
    return 0;
}
