// What the leak checker of the sanitizer build must not count against the
// probe: fontconfig keeps its font caches for the life of the process, and a
// plug-in's format manager lives until the process ends by design, which the
// checker can no longer see once the engine has unloaded the plug-in.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:CAVFileModule::\n";
}
