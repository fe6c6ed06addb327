/*
 * Binds the header's text names to the generated strings and streams; PageTable keeps the eight
 * page streams in order, with stream 0 at index 0.
 */
#include "content/texts.h"

#include "generated/texts_data.h"

const char* const MenuHeader = kMenuHeaderText;
const char* const MenuLines = kMenuLinesStream;
const char* const IntroTitle = kIntroTitleText;
const char* const IntroLines = kIntroLinesStream;
const char* const PageTable[8] = {kPageStream0, kPageStream1, kPageStream2, kPageStream3,
                                  kPageStream4, kPageStream5, kPageStream6, kPageStream7};
