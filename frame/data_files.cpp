/*
 * Pairs each data file name with its size from kDataFileSizes; SongFileTable skips the first
 * entry, so song index 0 is DataFileTable[1].
 */
#include "frame/program_settings.h"
#include "generated/data_file_sizes.h"

const DataFileEntry DataFileTable[kDataFileCount] = {
    {"tavrdata.pkd", kDataFileSizes[0]}, {"kq-amber.s3m", kDataFileSizes[1]}, {"kq-colds.s3m", kDataFileSizes[2]},
    {"kq-moonw.s3m", kDataFileSizes[3]}, {"kq-fever.s3m", kDataFileSizes[4]}, {"kq-redgr.s3m", kDataFileSizes[5]},
    {"kq-salth.s3m", kDataFileSizes[6]},
};
const DataFileEntry* const SongFileTable = &DataFileTable[1];
