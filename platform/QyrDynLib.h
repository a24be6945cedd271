#pragma once
// A shared library opened by its soname on first use instead of being linked:
// every linked library costs start-up time, even in runs that never call it.
// The handle stays open for the life of the process.
//
// Typical use: a table of function pointers typed from the library's own
// header, so a changed signature fails to compile:
//
//   struct TZ {
//       decltype(&zlibVersion) Version = nullptr;
//       TQyrDynLib Lib{"libz.so.1", "the zlib library", {{"zlibVersion", Version}}};
//   };

#include <QString>

#include <initializer_list>
#include <mutex>
#include <type_traits>
#include <vector>

// One symbol to resolve and the function pointer that receives it.
class TQyrDynSymbol
{
public:
    template <class F>
    TQyrDynSymbol(const char* AName, F*& ASlot) : FName(AName), FSlot(&ASlot), FSet(&Assign<F>)
    {
        static_assert(std::is_function_v<F>, "only functions are resolved");
    }

    const char* Name() const { return FName; }
    void Set(void* AAddress) const { FSet(FSlot, AAddress); }

private:
    template <class F>
    static void Assign(void* ASlot, void* AAddress)
    {
        *static_cast<F**>(ASlot) = reinterpret_cast<F*>(AAddress);
    }

    const char* FName;
    void* FSlot;
    void (*FSet)(void*, void*);
};

class TQyrDynLib
{
public:
    // ASoname is what dlopen() gets ("libpq.so.5"); AWhat names the library
    // in messages ("the PostgreSQL client library"). The slots of ASymbols
    // must outlive this object. Nothing is loaded yet.
    TQyrDynLib(const char* ASoname, const char* AWhat, std::initializer_list<TQyrDynSymbol> ASymbols);
    TQyrDynLib(const TQyrDynLib&) = delete;
    TQyrDynLib& operator=(const TQyrDynLib&) = delete;

    // Opens the library and resolves every symbol on the first call; later
    // calls give the same outcome. True when all slots are set. Thread-safe.
    bool Load();

    // After a failed Load: "cannot load <what> <soname>: <reason>".
    QString Error() const;

    const char* Soname() const { return FSoname; }

private:
    void Open();

    const char* FSoname;
    const char* FWhat;
    std::vector<TQyrDynSymbol> FSymbols;
    std::once_flag FOnce;
    bool FLoaded = false;
    QString FError;
};
