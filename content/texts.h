#pragma once
// The disk's texts for the mode-13h screens. A list of lines is each line
// followed by a zero and, where the next line would begin, the byte 255.
extern const char* const MenuHeader;  // one line of 48 characters
extern const char* const MenuLines;   // the menu, from text row 8 on
extern const char* const IntroTitle;
extern const char* const IntroLines;  // 16 lines
// The text of each menu entry: the introduction and general information,
// the notes to songs 1..6, the credits, contact information and greetings.
extern const char* const PageTable[8];
