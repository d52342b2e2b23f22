// fontconfig keeps its font caches for the life of the process by design
// (the output library draws on-screen texts with it), and SDL keeps a buffer
// of its own on every thread it did not create that calls it (its error
// text), which it never frees when that thread ends: the players' threads
// switch the sound on and off when a callback asks them to. The leak checker
// of the sanitizer build is told so. Nothing of ours hides behind these names
// (the output library's tests check its sound devices without them).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libSDL2-2.0.so\n";
}
