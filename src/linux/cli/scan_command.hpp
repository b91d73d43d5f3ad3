#pragma once

namespace orlo::linux_backend {

// `orlo scan IMAGE [--json]` (a name after `--` is always the file): recognises a PNG or JPEG file
// with the current settings, puts the items in reading order and prints them, as plain text (the
// saved OCR result's form) or as JSON lines of items with their normalised boxes. `arguments` are
// the words after "scan". Returns the process exit code.
int runScanCommand(int argumentCount, char** arguments);

}  // namespace orlo::linux_backend
