/* Calling conventions and export markers of the vcdx3032 driver's C ABI.
 * Entry points use stdcall on 32-bit Windows and the platform default
 * everywhere else; GetFuncTable is always plain C. */
#ifndef VCDX_ABI_H
#define VCDX_ABI_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VCDX_API __stdcall
#else
#define VCDX_API
#endif

#if defined(_MSC_VER)
#define VCDX_CDECL __cdecl
#else
#define VCDX_CDECL
#endif

#if defined(_WIN32)
#if defined(VCDX_BUILDING_DRIVER)
#define VCDX_EXPORT __declspec(dllexport)
#else
#define VCDX_EXPORT __declspec(dllimport)
#endif
#else
#define VCDX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define VCDX_EXTERN_C extern "C"
#define VCDX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VCDX_EXTERN_C
#define VCDX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* Every dbf entry point returns this: 1 success, 0 failure (reported).
 * dbfAddField inverts it and dbfLock returns the low 16 bits of its result. */
typedef int16_t DBSTATUS;

#endif
