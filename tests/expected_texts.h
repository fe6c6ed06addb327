/*
 * Holds the usage and fatal-error texts as std::string constants, with each line ending in a
 * carriage return and line feed, for tests to compare program output against.
 */
#pragma once
// Texts the program must print byte for byte.
#include <string>

namespace expected {

// Kept byte for byte, including the line that ends in a carriage return and two line feeds, so any
// edit here changes what the comparison demands.
inline const std::string kUsage =
    "\r\n"
    "Tavren musicdisk by Kestrel Quire\r\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n"
    "   usage:   tavren <-options>\r\n\n"
    "where options are:\r\n"
    "         -d        disables DMA sample loading (gus only)\r\n"
    "         -m######  sets mixing rate in hz, default is 44100 (sb only)\r\n"
    "         -b######  sets buffer size in bytes, default is 1024 (sb only)\r\n"
    "         -a###     forces a fixed amplification, default is 48 (sb only)\r\n"
    "         -c#       select a soundcard, default is autodetect (GUS=1, SB=2)\r\n";

inline const std::string kFatalDataFile = "Fatal Error: Data file missing or corrupt.\r\n";
inline const std::string kFatalCardMemory =
    "Fatal Error: Insufficient RAM on soundcard (requires at least 512k on GUS)\r\n";

}  // namespace expected
