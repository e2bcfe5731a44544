#pragma once

namespace cardbench::cli {

// Whether the reader of standard output has gone, asked without writing: a
// watch that has no line to write for a long time still ends as soon as
// nobody reads it. Returns the error number a write would now meet (EPIPE
// for a pipe whose reader closed it, EIO for a terminal that hung up), or 0.
// Where the system cannot tell without writing (Windows), 0.
int StandardOutputGone();

} // namespace cardbench::cli
