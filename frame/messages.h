#pragma once
// The texts the program prints through DOS, each ended by "$".
extern const char UsageText[];
extern const char FatalCardMemory[];
extern const char FatalDataFile[];
