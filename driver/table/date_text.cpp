// Implementation pending.
#include "date_text.h"
