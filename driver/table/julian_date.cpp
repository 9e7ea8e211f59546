// Implementation pending.
#include "julian_date.h"
