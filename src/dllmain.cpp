// Load and unload handler of the Windows build. It reports success and does nothing else; the
// process-wide values are initialised as statics on every platform.
#if defined(_WIN32)
#include <windows.h>

BOOL APIENTRY DllMain(HMODULE, DWORD, LPVOID) { return TRUE; }
#endif
