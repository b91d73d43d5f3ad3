#pragma once

namespace orlo::linux_backend {

// Runs Tesseract's parallel loops on the calling thread alone. Tesseract asks OpenMP for teams
// of up to ten threads; on a small machine they busy-wait and make reading several times
// slower. The limit belongs to the calling thread, so every thread that reads calls this
// before it loads its engine. (OMP_THREAD_LIMIT=1 does the same for the whole process, but
// only when it is set before the process starts.)
void keepOpenMpOnThisThread();

}  // namespace orlo::linux_backend
