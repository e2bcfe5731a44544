#pragma once

// The floor for the thousand waits' figure: the least a Win32 program does
// for the same outcome. threads threads block on one event; once it is set,
// each posts one line to the main thread, which appends it to a multi-line
// edit. Returns the milliseconds from setting the event to the last line
// appended.
double ThreadsPostingToAnEdit(int threads);
