// The module libqyrgui.so: the desktop object over Qt Gui. It links nothing of
// this project's static libraries, so it carries no second copy of their state.

#include "platform/QyrGuiDesktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScreen>

#include <memory>

namespace {

QGuiApplication* GuiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// Without a display the offscreen platform serves; with one, a display that
// cannot be reached falls back to offscreen instead of ending the program.
void ChoosePlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb;wayland;offscreen");
}

class TQyrGuiDesktop final : public IQyrGuiDesktop
{
public:
    bool StartApplication(int& AArgc, char** AArgv, QString& AError) override
    {
        if (GuiApp())
            return true;
        if (QCoreApplication::instance()) {
            AError = QStringLiteral("the program already runs without a graphical application");
            return false;
        }
        ChoosePlatform();
        FApp = std::make_unique<QGuiApplication>(AArgc, AArgv);
        return true;
    }

    void EndApplication() override { FApp.reset(); }

    QRect ScreensGeometry() const override
    {
        QRect r;
        if (GuiApp()) {
            const auto screens = QGuiApplication::screens();
            for (const QScreen* s : screens)
                r = r.united(s->geometry());
        }
        return r;
    }

    bool HasClipboard() const override { return GuiApp() && QGuiApplication::clipboard(); }

    QString ClipboardText() const override
    {
        return HasClipboard() ? QGuiApplication::clipboard()->text() : QString();
    }

    void SetClipboardText(const QString& AText) override
    {
        if (HasClipboard())
            QGuiApplication::clipboard()->setText(AText);
    }

    void OpenUrl(const QUrl& AUrl) override
    {
        if (GuiApp())
            QDesktopServices::openUrl(AUrl);
    }

    bool ReadPicture(const QByteArray& AData, QSize& ASize, QString& AError) const override
    {
        QBuffer buffer;
        buffer.setData(AData);
        QImageReader reader(&buffer);
        const QImage image = reader.read();
        if (image.isNull()) {
            AError = reader.errorString();
            return false;
        }
        ASize = image.size();
        return true;
    }

private:
    std::unique_ptr<QGuiApplication> FApp;   // only the one made here
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IQyrGuiDesktop* QyrGuiDesktopInstance()
{
    static TQyrGuiDesktop desktop;
    return &desktop;
}
