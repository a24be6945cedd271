/*
 * Hands out one process-wide curl table; the symbols come first because the global start is itself
 * called through one of them, and a failure of either step is raised again on later calls.
 */
#include "platform/QyrCurlLib.h"

#include "base/QyrError.h"

const TQyrCurlLib& QyrCurl()
{
    static TQyrCurlLib curl;
    if (!curl.Lib.Load())
        throw EQyrError(curl.Lib.Error());
    // curl_global_init is not thread-safe: once per process, before any handle.
    std::call_once(curl.GlobalOnce, [] { curl.GlobalResult = curl.GlobalInit(CURL_GLOBAL_DEFAULT); });
    if (curl.GlobalResult != CURLE_OK)
        throw EQyrError(QStringLiteral("cannot start the curl library: ") +
                        QString::fromUtf8(curl.StrError(curl.GlobalResult)));
    return curl;
}
