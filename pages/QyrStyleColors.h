#pragma once
// The named colours of the active style ("qyrcolors"): what the tree, the
// grid and the menu paint with. The values here are those of the shipped
// default style (styles/default.ini, which a test holds to them), so a model
// that no theme has touched paints like the default style.
//
// Errors: none. Threads: any; plain values.

#include "pages/QyrCanvas.h"

#include <array>

struct TQyrStyleColors
{
    TQyrColor BackgroundColor = 0xFFFFFFFF;
    TQyrColor Selection = 0xFFCDE3F7;
    TQyrColor HeaderBackground = 0xFFE9EDF2;
    TQyrColor ReadOnly = 0xFFF3F3F3;
    TQyrColor Text = 0xFF1E1E1E;
    TQyrColor Edit = 0xFFFFFBE6;
    TQyrColor Green = 0xFF2E7D32;
    TQyrColor Yellow = 0xFFF9A825;
    TQyrColor Red = 0xFFC62828;

    struct TKey
    {
        const char* Name;
        TQyrColor TQyrStyleColors::*Field;
    };
    // The keys of the style file, in the order it lists them.
    static constexpr std::array<TKey, 9> Keys{{
        {"backgroundcolor", &TQyrStyleColors::BackgroundColor},
        {"selection", &TQyrStyleColors::Selection},
        {"headerbackground", &TQyrStyleColors::HeaderBackground},
        {"readonly", &TQyrStyleColors::ReadOnly},
        {"text", &TQyrStyleColors::Text},
        {"edit", &TQyrStyleColors::Edit},
        {"green", &TQyrStyleColors::Green},
        {"yellow", &TQyrStyleColors::Yellow},
        {"red", &TQyrStyleColors::Red},
    }};

    bool operator==(const TQyrStyleColors&) const = default;
};
