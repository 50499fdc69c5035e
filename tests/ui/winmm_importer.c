/* A program that imports winmm.dll, as kestrin.exe once did: started beside a planted
   winmm.dll, it runs the plant's code, which shows that the planting test can see a plant
   that runs. */

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

int main(void) { return PlaySoundW(NULL, NULL, 0) ? 0 : 1; }
