// A shared library that is not a table driver: it loads fine but has none of
// the driver's exports.
#if defined(_WIN32)
#define TEST_EXPORT __declspec(dllexport)
#else
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TEST_EXPORT int engineTestNotADriver(void)
{
    return 42;
}
