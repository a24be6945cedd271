/*
 * Finds the graphical module on disk, tries to load it once, and starts a QGuiApplication through
 * it on demand. The functions share one state object: Load leaves the desktop object or an error
 * text there, and TQyrGuiScope puts the program's arguments there. The scope must therefore exist
 * before QyrEnsureGuiApplication has to create an application.
 */
#include "platform/QyrGuiLoader.h"

#include "base/QyrError.h"
#include "platform/QyrGuiDesktop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace {

const char* const kModuleName = "libqyrgui.so";

struct GuiState
{
    bool Tried = false;
    IQyrGuiDesktop* Desktop = nullptr;
    QString Error;
    int* Argc = nullptr;
    char** Argv = nullptr;
};

GuiState& State()
{
    static GuiState state;
    return state;
}

// The module sits beside the program; test programs of a build tree find it
// in the tree's apps/ folder.
QStringList ModuleCandidates()
{
    QStringList paths;
    // Resolving this link gives the real program file whatever the current folder or a symbolic
    // link says, and needs no application object.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        paths << QFileInfo(exe).absolutePath() + QLatin1Char('/') + QLatin1String(kModuleName);
#ifdef QYR_GUI_MODULE_DIR
    paths << QStringLiteral(QYR_GUI_MODULE_DIR "/") + QLatin1String(kModuleName);
#endif
    return paths;
}

void Load()
{
    GuiState& s = State();
    if (s.Tried)
        return;
    // Set before the search, so a failure is final and its error text stays.
    s.Tried = true;
    QStringList reasons;
    for (const QString& path : ModuleCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        QLibrary lib(path);
        using Entry = IQyrGuiDesktop* (*)();
        if (auto entry = reinterpret_cast<Entry>(lib.resolve("QyrGuiDesktopInstance"))) {
            s.Desktop = entry();   // the library stays loaded for the life of the process
            return;
        }
        reasons << lib.errorString();
    }
    // Missing files add no reason, so an empty list means that no candidate existed.
    s.Error = reasons.isEmpty() ? QStringLiteral("%1 not found beside the program").arg(QLatin1String(kModuleName))
                                : reasons.join(QStringLiteral("; "));
}

}  // namespace

bool QyrHasGuiApplication()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Compares class names at run time, which needs no link to Qt Gui and also accepts a
    // QApplication.
    return app && app->inherits("QGuiApplication");
}

IQyrGuiDesktop* QyrGuiDesktop()
{
    Load();
    return State().Desktop;
}

QString QyrGuiLoadError()
{
    Load();
    return State().Error;
}

void QyrEnsureGuiApplication()
{
    if (QyrHasGuiApplication())
        return;
    IQyrGuiDesktop* desktop = QyrGuiDesktop();
    if (!desktop)
        throw EQyrError(QStringLiteral("cannot load the graphical layer: ") + QyrGuiLoadError());
    GuiState& s = State();
    if (!s.Argc)
        throw EQyrError(QStringLiteral("cannot start the graphical layer: the program keeps no arguments for it"));
    QString error;
    if (!desktop->StartApplication(*s.Argc, s.Argv, error))
        throw EQyrError(QStringLiteral("cannot start the graphical layer: ") + error);
}

TQyrGuiScope::TQyrGuiScope(int& AArgc, char** AArgv)
{
    State().Argc = &AArgc;
    State().Argv = AArgv;
}

TQyrGuiScope::~TQyrGuiScope()
{
    GuiState& s = State();
    // Reads the field directly, because QyrGuiDesktop would load the module just to end nothing.
    if (s.Desktop)
        s.Desktop->EndApplication();
    s.Argc = nullptr;
    s.Argv = nullptr;
}
