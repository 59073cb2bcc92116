// What is ready before the main routine starts.
#pragma once

// Checks for the numeric coprocessor (the environment variable 87 overrides the detection:
// a value starting with Y or y means present), sets the arithmetic to round to nearest with
// 64-bit significands, and starts watching for Ctrl+Break. Without a coprocessor the program
// ends here: "Numeric co-processor required", exit code 255.
void StartRuntime();
