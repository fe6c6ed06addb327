#pragma once
// The opening and the text pages.
#include <cstdint>

void PlayIntro();
void SlideInLogo();
void ShowIntroPage();
// Put the background back under the text area (rows 51..184), or under
// everything below the header (rows 51..199, the strip's rows included).
void RestoreTextArea();
void RestoreLowerScreen();
// Shows a text stream 15 lines a page; returns on ESC or cursor left, or
// after the last page.
void ShowTextPages(const char* stream);
