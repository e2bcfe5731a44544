#pragma once

// WaitThreads: background waits for a card's interrupt. Each wait runs on a
// thread of its own, blocked inside the driver library; when the library
// returns, the thread hands its report to the main thread and waits until it
// has run there. Only the main thread touches the window and WaitingThreads.
// Plain standard C++: the program that owns the main loop connects it
// through ReportHandOver.

#include "detached_thread.h"
#include "report_hand_over.h"
#include "shutdown_waits.h"
#include "wait_data_thread.h"
#include "wait_thread.h"
#include "waiting_list.h"
#include "waits_window.h"
