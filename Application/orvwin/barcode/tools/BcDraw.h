// Table of symbol kinds of the draw tool. Each engine half registers its
// kinds from its own source file (BcDrawKinds*.cpp) with a BcDrawRegistrar.
#pragma once
#include <windows.h>
#include <map>
#include <string>

struct BcDrawRequest {
    std::string kind;
    std::string data;  // ANSI bytes, escapes already expanded
    int dpi = 300;
    bool rectGiven = false;
    RECT rect = {0, 0, 0, 0};                 // 1/100 mm
    std::map<std::string, std::string> opts;  // every key=value option
    int Opt(const char* key, int def) const;
};

struct BcDrawResult {
    int error = 0;
    int width = 0;  // symbol size in dots after drawing
    int height = 0;
    std::string info;  // extra " key=value" fields for the result line
};

// Draws the request into dc (null: measure only) with the rectangle the
// tool chose; fills the result. Returns false for a kind it cannot draw.
typedef bool (*BcDrawFn)(HDC dc, const RECT& rect, const BcDrawRequest& req, BcDrawResult* res);
// The rectangle to use when the request gives none (1/100 mm, at 0, 0).
typedef RECT (*BcDefaultRectFn)(const BcDrawRequest& req);

struct BcDrawKind {
    const char* name;
    BcDrawFn draw;
    BcDefaultRectFn defaultRect;
};

struct BcDrawRegistrar {
    BcDrawRegistrar(const BcDrawKind* kinds, int count);
};
