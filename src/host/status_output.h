// The buffered standard error of the status window and the host's messages.
// A load may write tens of thousands of status lines: they are gathered and
// written a block at a time, in the order they were put, each within 100 ms.
#ifndef KIVRA_HOST_STATUS_OUTPUT_H_
#define KIVRA_HOST_STATUS_OUTPUT_H_

#include <string_view>

namespace kivra {

// Appends `text` to what is to be written on standard error. It is written
// at the latest 100 ms later (by a thread of its own, started at the first
// text and ended by flush_status_output_and_wait), or sooner when the buffer
// fills; at the process's exit the rest is written. Thread-safe.
void put_status_output(std::string_view text);

// Writes everything put so far, now. Whoever writes to standard error by
// other means calls it first, so that nothing comes out of order.
void flush_status_output();

// The same, and the thread that writes the buffer ends until the next text.
void flush_status_output_and_wait();

// Async-signal-safe: writes what the buffer holds unless a write out of it
// is under way, giving up on an error output that takes nothing for 100 ms.
void write_status_output_from_signal();

// While installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// first writes what is still in the buffer, then goes to the handler that
// was there before (or ends the process as it would have). Installing again
// before the removal changes nothing.
void install_status_output_crash_flush();
void remove_status_output_crash_flush();

}  // namespace kivra

#endif  // KIVRA_HOST_STATUS_OUTPUT_H_
