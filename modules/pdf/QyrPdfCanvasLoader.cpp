/*
 * Finds the canvas library at run time, resolves its entry function and makes a new canvas with it
 * on each request. The first request tries the candidate paths in order and keeps either the entry
 * or the error text in one process-wide state. Later requests reuse that outcome.
 */
#include "modules/pdf/QyrPdfCanvas.h"

#include "base/QyrError.h"
#include "platform/QyrGuiLoader.h"

#include <QFileInfo>
#include <QLibrary>
#include <QStringList>


namespace {

const char* const kLibraryName = "libqyrpdfcanvas.so";

using TCanvasEntry = IQyrPdfCanvas* (*)();

// Loaded once: the library stays for the life of the process.
struct TLoaderState
{
    bool Tried = false;
    TCanvasEntry Entry = nullptr;
    QString Error;
};

TLoaderState& State()
{
    static TLoaderState state;
    return state;
}

// Beside the program, else in the build tree's apps/ folder (test programs).
QStringList LibraryCandidates()
{
    QStringList paths;
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        paths << QFileInfo(exe).absolutePath() + QLatin1Char('/') + QLatin1String(kLibraryName);
#ifdef QYR_PDF_CANVAS_DIR
    paths << QStringLiteral(QYR_PDF_CANVAS_DIR "/") + QLatin1String(kLibraryName);
#endif
    return paths;
}

void LoadLibrary()
{
    TLoaderState& s = State();
    if (s.Tried)
        return;
    // Set before the search, so a failure is remembered as well: later calls raise the same error
    // without looking again.
    s.Tried = true;
    QStringList reasons;
    for (const QString& path : LibraryCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        // Destroying a QLibrary does not unload it, so the entry stays valid after this local is
        // gone.
        QLibrary lib(path);
        if (auto entry = reinterpret_cast<TCanvasEntry>(lib.resolve("QyrPdfCanvasCreate"))) {
            s.Entry = entry;   // the library stays loaded for the life of the process
            return;
        }
        reasons << lib.errorString();
    }
    // Paths that do not exist leave no reason behind, so an empty list means nothing was found to
    // load.
    s.Error = reasons.isEmpty() ? QStringLiteral("%1 not found beside the program").arg(QLatin1String(kLibraryName))
                                : reasons.join(QStringLiteral("; "));
}

}  // namespace

std::unique_ptr<IQyrPdfCanvas> QyrCreatePdfCanvas()
{
    QyrEnsureGuiApplication();
    LoadLibrary();
    if (!State().Entry)
        throw EQyrError(QStringLiteral("cannot load the PDF canvas: ") + State().Error);
    return std::unique_ptr<IQyrPdfCanvas>(State().Entry());
}
