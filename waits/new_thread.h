#pragma once

namespace cardbench {

// Starts run(context) on a new thread that nothing joins, with the
// platform's usual stack reserve. Throws std::system_error if no thread can
// be made; run then never runs. One definition per platform.
void StartNewThread(void (*run)(void*), void* context);

} // namespace cardbench
