#pragma once
// Drives a real program's windows from a test, as a person at the screen
// would: the program runs on Qt's VNC platform (QT_QPA_PLATFORM=vnc:port=N),
// and this minimal RFB client on 127.0.0.1 reads the screen (raw encoding,
// the server's pixel format) and sends key presses. Waits poll the screen
// with deadlines; nothing depends on how fast the machine is.
//
// Errors: a socket or protocol failure sets Error() and makes further calls
// return false. Threads: the test's thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qyrtest {

class TVncDriver
{
public:
    using TFrame = std::vector<uint32_t>;
    // X keysyms of the keys the tests press.
    static constexpr uint32_t KeyReturn = 0xff0d, KeyEscape = 0xff1b, KeyTab = 0xff09, KeyShift = 0xffe1;

    ~TVncDriver()
    {
        if (FSocket >= 0)
            ::close(FSocket);
    }

    // Connects (retrying until the program listens) and shakes hands.
    bool Connect(quint16 APort, int ATimeoutMs)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(APort);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                break;
            ::close(FSocket);
            FSocket = -1;
            if (t.elapsed() > ATimeoutMs)
                return Fail(QStringLiteral("no VNC server on port %1").arg(APort));
            QThread::msleep(100);
        }
        QByteArray version;
        if (!Read(version, 12) || !version.startsWith("RFB 003."))
            return Fail(QStringLiteral("not an RFB server: ") + QString::fromLatin1(version));
        // Version 3.3: the server names the security type, 1 = none.
        if (!Write(QByteArray("RFB 003.003\n")))
            return false;
        QByteArray security;
        if (!Read(security, 4) || Be32(security, 0) != 1)
            return Fail(QStringLiteral("the VNC server asks for authentication"));
        if (!Write(QByteArray(1, '\1')))  // ClientInit: shared
            return false;
        QByteArray init;
        if (!Read(init, 24))
            return false;
        FWidth = Be16(init, 0);
        FHeight = Be16(init, 2);
        // Ask for 32-bit true colour, little endian, 8 bits per channel.
        QByteArray format(20, '\0');
        format[0] = 0;  // SetPixelFormat
        const char pf[16] = {32, 24, 0, 1, 0, char(255), 0, char(255), 0, char(255), 16, 8, 0, 0, 0, 0};
        format.replace(4, 16, QByteArray(pf, 16));
        // Raw encoding only (the server sends nothing before it knows one).
        QByteArray encodings(8, '\0');
        encodings[0] = 2;  // SetEncodings
        Put16(encodings, 2, 1);
        QByteArray name;
        return Read(name, int(Be32(init, 20))) && Write(format) && Write(encodings);
    }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    const QString& Error() const { return FError; }

    // The whole screen now.
    bool Grab(TFrame& AFrame)
    {
        QByteArray request(10, '\0');
        request[0] = 3;  // FramebufferUpdateRequest, not incremental
        Put16(request, 6, FWidth);
        Put16(request, 8, FHeight);
        if (!Write(request))
            return false;
        AFrame.assign(size_t(FWidth) * FHeight, 0);
        for (;;) {
            QByteArray type;
            if (!Read(type, 1))
                return false;
            if (type[0] == 0)
                break;
            if (type[0] == 1 || type[0] > 3)
                return Fail(QStringLiteral("unexpected RFB message %1").arg(int(type[0])));
            if (type[0] == 2)
                continue;  // bell
            QByteArray cut;  // server cut text
            if (!Read(cut, 7) || !Read(cut, int(Be32(cut, 3))))
                return false;
        }
        QByteArray head;
        if (!Read(head, 3))
            return false;
        const int rects = Be16(head, 1);
        for (int i = 0; i < rects; ++i) {
            QByteArray r;
            if (!Read(r, 12))
                return false;
            const int x = Be16(r, 0), y = Be16(r, 2), w = Be16(r, 4), h = Be16(r, 6);
            if (Be32(r, 8) != 0)
                return Fail(QStringLiteral("unexpected RFB encoding %1").arg(Be32(r, 8)));
            QByteArray pixels;
            if (!Read(pixels, w * h * 4))
                return false;
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col) {
                    const auto* p = reinterpret_cast<const uchar*>(pixels.constData()) + (row * w + col) * 4;
                    if (y + row < FHeight && x + col < FWidth)
                        AFrame[size_t(y + row) * FWidth + x + col] = p[0] | p[1] << 8 | p[2] << 16;
                }
        }
        return true;
    }

    static int Difference(const TFrame& A, const TFrame& B)
    {
        if (A.size() != B.size())
            return int(std::max(A.size(), B.size()));
        int n = 0;
        for (size_t i = 0; i < A.size(); ++i)
            n += A[i] != B[i];
        return n;
    }

    // Grabs until ADone holds for the screen (true) or the deadline passes.
    bool WaitFor(const std::function<bool(const TFrame&)>& ADone, TFrame& AFrame, int ATimeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (Grab(AFrame)) {
            if (ADone(AFrame))
                return true;
            if (t.elapsed() > ATimeoutMs)
                return Fail(QStringLiteral("the screen did not change as awaited"));
            QThread::msleep(100);
        }
        return false;
    }
    // Waits for a screen that differs from ABefore by more than AAtLeast
    // pixels and then holds still (a blinking caret aside) for two grabs.
    bool WaitForChange(const TFrame& ABefore, int AAtLeast, TFrame& AAfter, int ATimeoutMs)
    {
        TFrame last;
        return WaitFor(
            [&](const TFrame& F) {
                const bool steady = Difference(F, ABefore) > AAtLeast && !last.empty() && Difference(F, last) < 50;
                last = F;
                return steady;
            },
            AAfter, ATimeoutMs);
    }

    bool Key(uint32_t AKeysym, bool ADown)
    {
        QByteArray e(8, '\0');
        e[0] = 4;
        e[1] = ADown ? 1 : 0;
        Put32(e, 4, AKeysym);
        return Write(e);
    }
    bool Press(uint32_t AKeysym) { return Key(AKeysym, true) && Key(AKeysym, false); }
    // Latin-1 characters as their own keysyms.
    bool Type(const QString& AText)
    {
        for (const QChar c : AText)
            if (!Press(c.unicode()))
                return false;
        return true;
    }

private:
    bool Fail(const QString& AText)
    {
        if (FError.isEmpty())
            FError = AText;
        if (FSocket >= 0)
            ::close(FSocket);
        FSocket = -1;
        return false;
    }
    bool Write(const QByteArray& AData)
    {
        if (FSocket < 0)
            return false;
        qsizetype done = 0;
        while (done < AData.size()) {
            const ssize_t n = ::send(FSocket, AData.constData() + done, size_t(AData.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return Fail(QStringLiteral("VNC connection lost while writing"));
            done += n;
        }
        return true;
    }
    // Exactly ASize bytes, within two minutes.
    bool Read(QByteArray& AData, int ASize)
    {
        AData.resize(ASize);
        int done = 0;
        while (FSocket >= 0 && done < ASize) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, 120000) <= 0)
                return Fail(QStringLiteral("VNC server silent"));
            const ssize_t n = ::recv(FSocket, AData.data() + done, size_t(ASize - done), 0);
            if (n <= 0)
                return Fail(QStringLiteral("VNC connection closed"));
            done += int(n);
        }
        return FSocket >= 0;
    }
    static uint32_t Be32(const QByteArray& A, int AAt)
    {
        const auto* p = reinterpret_cast<const uchar*>(A.constData()) + AAt;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    static int Be16(const QByteArray& A, int AAt)
    {
        const auto* p = reinterpret_cast<const uchar*>(A.constData()) + AAt;
        return p[0] << 8 | p[1];
    }
    static void Put16(QByteArray& A, int AAt, int AValue)
    {
        A[AAt] = char(AValue >> 8);
        A[AAt + 1] = char(AValue);
    }
    static void Put32(QByteArray& A, int AAt, uint32_t AValue)
    {
        for (int i = 0; i < 4; ++i)
            A[AAt + i] = char(AValue >> (24 - 8 * i));
    }

    int FSocket = -1;
    int FWidth = 0;
    int FHeight = 0;
    QString FError;
};

} // namespace qyrtest
