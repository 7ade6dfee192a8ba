// Linked into the test programs of the sanitizer build: the leak checker's
// default suppressions. fontconfig keeps its caches, filled when Qt first
// looks up a font, for the life of the process and never frees them; under a
// real X server Qt's platform plugin talks to the session bus, and libdbus
// keeps its connection's buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus-1\n"; }
