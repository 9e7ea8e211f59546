// The shared library vcdx3032 is driver_table linked whole; this file only
// gives the target a source of its own.
