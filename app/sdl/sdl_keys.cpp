#include "app/sdl/sdl_keys.h"

#include <array>

namespace sdl_front {

namespace {

struct Position {
    SDL_Scancode scancode;
    const char* cap;
};

// SDL names keys by their place on a US keyboard, so the table is one to one.
constexpr std::array<Position, 88> kPositions = {{
    {SDL_SCANCODE_ESCAPE, "ESC"},       {SDL_SCANCODE_1, "1"},           {SDL_SCANCODE_2, "2"},
    {SDL_SCANCODE_3, "3"},              {SDL_SCANCODE_4, "4"},           {SDL_SCANCODE_5, "5"},
    {SDL_SCANCODE_6, "6"},              {SDL_SCANCODE_7, "7"},           {SDL_SCANCODE_8, "8"},
    {SDL_SCANCODE_9, "9"},              {SDL_SCANCODE_0, "0"},           {SDL_SCANCODE_MINUS, "-"},
    {SDL_SCANCODE_EQUALS, "="},         {SDL_SCANCODE_BACKSPACE, "BACKSPACE"}, {SDL_SCANCODE_TAB, "TAB"},
    {SDL_SCANCODE_Q, "q"},              {SDL_SCANCODE_W, "w"},           {SDL_SCANCODE_E, "e"},
    {SDL_SCANCODE_R, "r"},              {SDL_SCANCODE_T, "t"},           {SDL_SCANCODE_Y, "y"},
    {SDL_SCANCODE_U, "u"},              {SDL_SCANCODE_I, "i"},           {SDL_SCANCODE_O, "o"},
    {SDL_SCANCODE_P, "p"},              {SDL_SCANCODE_LEFTBRACKET, "["}, {SDL_SCANCODE_RIGHTBRACKET, "]"},
    {SDL_SCANCODE_RETURN, "ENTER"},     {SDL_SCANCODE_A, "a"},           {SDL_SCANCODE_S, "s"},
    {SDL_SCANCODE_D, "d"},              {SDL_SCANCODE_F, "f"},           {SDL_SCANCODE_G, "g"},
    {SDL_SCANCODE_H, "h"},              {SDL_SCANCODE_J, "j"},           {SDL_SCANCODE_K, "k"},
    {SDL_SCANCODE_L, "l"},              {SDL_SCANCODE_SEMICOLON, ";"},   {SDL_SCANCODE_APOSTROPHE, "'"},
    {SDL_SCANCODE_GRAVE, "`"},          {SDL_SCANCODE_BACKSLASH, "\\"},  {SDL_SCANCODE_Z, "z"},
    {SDL_SCANCODE_X, "x"},              {SDL_SCANCODE_C, "c"},           {SDL_SCANCODE_V, "v"},
    {SDL_SCANCODE_B, "b"},              {SDL_SCANCODE_N, "n"},           {SDL_SCANCODE_M, "m"},
    {SDL_SCANCODE_COMMA, ","},          {SDL_SCANCODE_PERIOD, "."},      {SDL_SCANCODE_SLASH, "/"},
    {SDL_SCANCODE_KP_MULTIPLY, "KP*"},  {SDL_SCANCODE_SPACE, "SPACE"},   {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},            {SDL_SCANCODE_F3, "F3"},         {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},            {SDL_SCANCODE_F6, "F6"},         {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},            {SDL_SCANCODE_F9, "F9"},         {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_HOME, "HOME"},        {SDL_SCANCODE_UP, "UP"},         {SDL_SCANCODE_PAGEUP, "PGUP"},
    {SDL_SCANCODE_LEFT, "LEFT"},        {SDL_SCANCODE_RIGHT, "RIGHT"},   {SDL_SCANCODE_END, "END"},
    {SDL_SCANCODE_DOWN, "DOWN"},        {SDL_SCANCODE_PAGEDOWN, "PGDN"}, {SDL_SCANCODE_INSERT, "INS"},
    {SDL_SCANCODE_DELETE, "DEL"},       {SDL_SCANCODE_KP_7, "KP7"},      {SDL_SCANCODE_KP_8, "KP8"},
    {SDL_SCANCODE_KP_9, "KP9"},         {SDL_SCANCODE_KP_MINUS, "KP-"},  {SDL_SCANCODE_KP_4, "KP4"},
    {SDL_SCANCODE_KP_5, "KP5"},         {SDL_SCANCODE_KP_6, "KP6"},      {SDL_SCANCODE_KP_PLUS, "KP+"},
    {SDL_SCANCODE_KP_1, "KP1"},         {SDL_SCANCODE_KP_2, "KP2"},      {SDL_SCANCODE_KP_3, "KP3"},
    {SDL_SCANCODE_KP_0, "KP0"},         {SDL_SCANCODE_KP_PERIOD, "KP."}, {SDL_SCANCODE_KP_DIVIDE, "KP/"},
    {SDL_SCANCODE_KP_ENTER, "KPENTER"},
}};

}  // namespace

const runner::KeyCap* KeyCapFor(SDL_Scancode scancode) {
    for (const Position& p : kPositions) {
        if (p.scancode == scancode) return runner::FindKeyCap(p.cap);
    }
    return nullptr;
}

runner::KeyModifiers ModifiersFrom(Uint16 sdl_mod) {
    runner::KeyModifiers m;
    m.shift = (sdl_mod & KMOD_SHIFT) != 0;
    m.ctrl = (sdl_mod & KMOD_CTRL) != 0;
    m.caps_lock = (sdl_mod & KMOD_CAPS) != 0;
    m.num_lock = (sdl_mod & KMOD_NUM) != 0;
    return m;
}

std::optional<runner::BiosKey> BiosKeyForPress(SDL_Scancode scancode, Uint16 sdl_mod) {
    if (sdl_mod & (KMOD_ALT | KMOD_GUI)) return std::nullopt;
    const runner::KeyCap* cap = KeyCapFor(scancode);
    if (!cap) return std::nullopt;
    return runner::BiosKeyFor(*cap, ModifiersFrom(sdl_mod));
}

}  // namespace sdl_front
