// fontconfig keeps its font caches for the life of the process by design
// (the output library draws on-screen texts with it); the leak checker of the
// sanitizer build is told so. Nothing of ours hides behind this name.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
