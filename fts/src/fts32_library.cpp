// fts32: the shared library is fts_core as a whole; this unit only gives
// the library a source of its own so that every entry point is exported.
#include "fts/fts.h"
