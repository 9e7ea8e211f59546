// Implementation pending.
#include "number_text.h"
