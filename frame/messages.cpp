/*
 * These are the texts DOS prints with its "$"-ended string call, and FatalError prints each fatal
 * message followed by UsageText.
 */
#include "frame/messages.h"

// The banner line is as long as the tildes below it: 33 characters.
const char UsageText[] =
    "\r\n"
    "Tavren musicdisk by Kestrel Quire\r\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n"
    "   usage:   tavren <-options>\r\n\n"
    "where options are:\r\n"
    "         -d        disables DMA sample loading (gus only)\r\n"
    "         -m######  sets mixing rate in hz, default is 44100 (sb only)\r\n"
    "         -b######  sets buffer size in bytes, default is 1024 (sb only)\r\n"
    "         -a###     forces a fixed amplification, default is 48 (sb only)\r\n"
    "         -c#       select a soundcard, default is autodetect (GUS=1, SB=2)\r\n"
    "$";

// The 512k here is the 524288 bytes of kRequiredCardMemory.
const char FatalCardMemory[] = "Fatal Error: Insufficient RAM on soundcard (requires at least 512k on GUS)\r\n$";
// Every failure of CheckDataFile gives this text: a missing file, a wrong size or a failed close.
const char FatalDataFile[] = "Fatal Error: Data file missing or corrupt.\r\n$";
