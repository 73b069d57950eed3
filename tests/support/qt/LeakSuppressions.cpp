// fontconfig keeps its caches until the process ends and does not free them
// then; the leak check of the sanitized build is not about them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
