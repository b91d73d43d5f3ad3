#pragma once

namespace orlo::linux_backend {

// Makes sure OMP_THREAD_LIMIT=1 is in effect: Tesseract's OpenMP threads make recognition
// several times slower on small machines, and libgomp reads the variable only when the
// process starts. When it is missing, sets it and re-executes the program (call this first
// in main, before any library starts threads); returns only when no re-execution happened.
void ensureSingleOpenMpThread(char** argv);

}  // namespace orlo::linux_backend
