/*
 * Opens a library once and fills the caller's function pointers from it. Load runs Open under a
 * once flag, and Open leaves behind either the loaded mark or an error text. Later calls only read
 * that result, so a failed load is not tried again.
 */
#include "platform/QyrDynLib.h"

#include <dlfcn.h>

namespace {

QString LastDlError()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown reason");
}

}  // namespace

TQyrDynLib::TQyrDynLib(const char* ASoname, const char* AWhat, std::initializer_list<TQyrDynSymbol> ASymbols)
    : FSoname(ASoname), FWhat(AWhat), FSymbols(ASymbols)
{
}

bool TQyrDynLib::Load()
{
    std::call_once(FOnce, [this] { Open(); });
    return FLoaded;
}

QString TQyrDynLib::Error() const
{
    return FError;
}

void TQyrDynLib::Open()
{
    const QString prefix = QStringLiteral("cannot load %1 %2: ").arg(QString::fromUtf8(FWhat), QString::fromUtf8(FSoname));
    // Never closed: function pointers into it live in static tables.
    void* handle = dlopen(FSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        FError = prefix + LastDlError();
        return;
    }
    for (const TQyrDynSymbol& symbol : FSymbols) {
        // Clears an older error, so that the text read after a failed lookup belongs to this
        // symbol.
        dlerror();
        void* address = dlsym(handle, symbol.Name());
        if (!address) {
            // A symbol may legitimately be null only for data, never for a function.
            const char* text = dlerror();
            FError = prefix + (text ? QString::fromLocal8Bit(text) : QStringLiteral("no symbol ") + QString::fromUtf8(symbol.Name()));
            return;
        }
        symbol.Set(address);
    }
    // Reached only when every symbol was found; after an early return, slots already filled stay
    // filled.
    FLoaded = true;
}
