#pragma once
// libcurl's functions, opened on first use (TQyrDynLib), for every curl-based
// client of this folder (HTTP exchanges, mail, FTP). Programs that never
// touch the network do not load the library.
//
// Errors: QyrCurl raises EQyrError when the library cannot be loaded or its
// global start fails. Any thread (the start runs once per process).

#include "platform/QyrDynLib.h"

#include <curl/curl.h>

#include <mutex>

struct TQyrCurlLib
{
    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_easy_setopt) SetOpt = nullptr;
    decltype(&curl_easy_getinfo) GetInfo = nullptr;
    decltype(&curl_easy_perform) Perform = nullptr;
    decltype(&curl_easy_reset) Reset = nullptr;
    decltype(&curl_easy_strerror) StrError = nullptr;
    decltype(&curl_easy_escape) Escape = nullptr;
    decltype(&curl_free) Free = nullptr;
    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
    decltype(&curl_multi_init) MultiInit = nullptr;
    decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
    decltype(&curl_multi_add_handle) MultiAdd = nullptr;
    decltype(&curl_multi_remove_handle) MultiRemove = nullptr;
    decltype(&curl_multi_perform) MultiPerform = nullptr;
    decltype(&curl_multi_poll) MultiPoll = nullptr;
    decltype(&curl_multi_info_read) MultiInfoRead = nullptr;
    TQyrDynLib Lib{QYR_LIBCURL_SONAME,
                   "the curl library",
                   {{"curl_global_init", GlobalInit},
                    {"curl_easy_init", EasyInit},
                    {"curl_easy_cleanup", EasyCleanup},
                    {"curl_easy_setopt", SetOpt},
                    {"curl_easy_getinfo", GetInfo},
                    {"curl_easy_perform", Perform},
                    {"curl_easy_reset", Reset},
                    {"curl_easy_strerror", StrError},
                    {"curl_easy_escape", Escape},
                    {"curl_free", Free},
                    {"curl_slist_append", SlistAppend},
                    {"curl_slist_free_all", SlistFreeAll},
                    {"curl_multi_init", MultiInit},
                    {"curl_multi_cleanup", MultiCleanup},
                    {"curl_multi_add_handle", MultiAdd},
                    {"curl_multi_remove_handle", MultiRemove},
                    {"curl_multi_perform", MultiPerform},
                    {"curl_multi_poll", MultiPoll},
                    {"curl_multi_info_read", MultiInfoRead}}};
    std::once_flag GlobalOnce;
    CURLcode GlobalResult = CURLE_OK;
};

// The loaded library, started once.
const TQyrCurlLib& QyrCurl();

// A string list of libcurl's, freed with the list.
struct TQyrCurlSlistFree
{
    void operator()(curl_slist* AList) const { QyrCurl().SlistFreeAll(AList); }
};
struct TQyrCurlEasyFree
{
    void operator()(CURL* AHandle) const { QyrCurl().EasyCleanup(AHandle); }
};
