#include "host/status_output.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace kivra {
namespace {

constexpr size_t kCapacity = size_t{64} << 10;
constexpr auto kDelay = std::chrono::milliseconds(100);

// The buffer and the thread that writes it. `size` and `written` are atomic
// so that a signal handler may write what is left without the mutex;
// `writing` is held by whoever writes out of the buffer, so that no byte is
// written twice.
struct Output {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread writer;
  bool running = false;   // the writer has not ended yet
  bool stopping = false;  // the writer is asked to end
  std::atomic<size_t> size{0};
  std::atomic<size_t> written{0};
  std::atomic<bool> writing{false};
  std::array<char, kCapacity> buffer;
  ~Output();
};

Output g_output;  // written out at the process's exit

// Writes `text` on standard error, whole unless the error output is gone.
void write_all(const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void claim_writing(Output& o) {
  // Held elsewhere only by a signal handler on another thread, for one write.
  while (o.writing.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

// Writes the bytes put and not yet written and empties the buffer. The
// caller holds o.mutex.
void write_pending(Output& o) {
  claim_writing(o);
  size_t from = o.written.load(std::memory_order_relaxed);
  const size_t to = o.size.load(std::memory_order_relaxed);
  while (from < to) {
    const ssize_t w = ::write(STDERR_FILENO, o.buffer.data() + from, to - from);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;  // the error output is gone: the rest is dropped
    from += static_cast<size_t>(w);
    o.written.store(from, std::memory_order_release);
  }
  o.size.store(0, std::memory_order_relaxed);
  o.written.store(0, std::memory_order_release);
  o.writing.store(false, std::memory_order_release);
}

// The first text of the buffer waits for the ones that follow it for at
// most kDelay.
void run_writer() {
  Output& o = g_output;
  std::unique_lock lock(o.mutex);
  while (!o.stopping) {
    o.wake.wait(lock, [] { return g_output.stopping || g_output.size.load() > 0; });
    if (o.stopping) break;
    o.wake.wait_for(lock, kDelay, [] { return g_output.stopping; });
    write_pending(o);
  }
  o.running = false;
}

// Starts the writer unless it runs; without a thread the buffer is written
// at once. The caller holds o.mutex.
void start_writer(Output& o) {
  if (o.running) return;
  if (o.writer.joinable()) o.writer.join();  // it ended: it takes the mutex no more
  try {
    o.writer = std::thread(run_writer);
    o.running = true;
  } catch (const std::system_error&) {
    write_pending(o);
  }
}

Output::~Output() { flush_status_output_and_wait(); }

// Async-signal-safe: writes what is left of the buffer unless a write out of
// it is under way, each piece only once standard error takes it within
// 100 ms, so that a handler never hangs on a stalled reader.
void write_from_signal() {
  Output& o = g_output;
  if (o.writing.exchange(true, std::memory_order_acquire)) return;
  size_t from = o.written.load(std::memory_order_acquire);
  const size_t to = o.size.load(std::memory_order_acquire);
  while (from < to) {
    struct pollfd p {
      STDERR_FILENO, POLLOUT, 0
    };
    if (poll(&p, 1, 100) <= 0 || (p.revents & POLLOUT) == 0) break;
    const size_t piece = to - from < PIPE_BUF ? to - from : PIPE_BUF;
    const ssize_t w = ::write(STDERR_FILENO, o.buffer.data() + from, piece);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    from += static_cast<size_t>(w);
    o.written.store(from, std::memory_order_release);
  }
  o.writing.store(false, std::memory_order_release);
}

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, 5> g_previous{};
bool g_installed = false;

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  write_from_signal();
  struct sigaction previous {};
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == sig) previous = g_previous[i];
  sigaction(sig, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler == SIG_DFL) {
    raise(sig);  // delivered, with the default action, once the handler returns
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  }
}

}  // namespace

void put_status_output(std::string_view text) {
  if (text.empty()) return;
  Output& o = g_output;
  std::lock_guard lock(o.mutex);
  size_t size = o.size.load(std::memory_order_relaxed);
  if (size + text.size() > kCapacity) {
    write_pending(o);
    size = 0;
  }
  if (text.size() > kCapacity) {
    claim_writing(o);
    write_all(text.data(), text.size());
    o.writing.store(false, std::memory_order_release);
    return;
  }
  std::memcpy(o.buffer.data() + size, text.data(), text.size());
  o.size.store(size + text.size(), std::memory_order_release);
  start_writer(o);
  if (size == 0) o.wake.notify_one();
}

void flush_status_output() {
  Output& o = g_output;
  std::lock_guard lock(o.mutex);
  write_pending(o);
}

void flush_status_output_and_wait() {
  Output& o = g_output;
  std::thread writer;
  {
    std::lock_guard lock(o.mutex);
    o.stopping = true;
    writer = std::move(o.writer);
  }
  o.wake.notify_all();
  if (writer.joinable()) writer.join();
  std::lock_guard lock(o.mutex);
  write_pending(o);
  o.stopping = false;
}

void write_status_output_from_signal() { write_from_signal(); }

void install_status_output_crash_flush() {
  if (g_installed) return;
  g_installed = true;
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(kFatalSignals[i], &sa, &g_previous[i]);
  }
}

void remove_status_output_crash_flush() {
  if (!g_installed) return;
  g_installed = false;
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], &g_previous[i], nullptr);
}

}  // namespace kivra
