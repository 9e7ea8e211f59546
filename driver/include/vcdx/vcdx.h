/* The vcdx3032 table driver's public C interface. */
#ifndef VCDX_VCDX_H
#define VCDX_VCDX_H

#include "abi.h"
#include "codes.h"
#include "entry.h"
#include "records.h"
#include "services.h"
#include "slots.h"

#endif
