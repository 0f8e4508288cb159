// Threads on POSIX: joinable threads, so the run can wait for the worker.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "os.h"

namespace {
struct Thread {
  pthread_t id;
  rt::ThreadFunction function;
  void* argument;
  bool joined;
};

void* ThreadStart(void* data) {
  Thread* thread = static_cast<Thread*>(data);
  thread->function(thread->argument);
  return nullptr;
}
}  // namespace

namespace rt {

ThreadHandle BeginThread(ThreadFunction function, unsigned stackSize, void* argument) {
  Thread* thread = new Thread{pthread_t{}, function, argument, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
  // The thread takes none of the process's signals: their handlers run on
  // the main thread, never in the middle of what this thread writes.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int failed = pthread_create(&thread->id, &attributes, ThreadStart, thread);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void EndThread() { pthread_exit(nullptr); }

void WaitForThread(ThreadHandle handle) {
  Thread* thread = static_cast<Thread*>(handle);
  if (thread == nullptr) return;
  if (!thread->joined) pthread_join(thread->id, nullptr);
  delete thread;
}

bool ThreadEnded(ThreadHandle handle, unsigned milliseconds) {
  Thread* thread = static_cast<Thread*>(handle);
  if (thread == nullptr || thread->joined) return true;
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  const long nanoseconds = until.tv_nsec + static_cast<long>(milliseconds % 1000) * 1000000;
  until.tv_sec += milliseconds / 1000 + nanoseconds / 1000000000;
  until.tv_nsec = nanoseconds % 1000000000;
  thread->joined = pthread_timedjoin_np(thread->id, nullptr, &until) == 0;
  return thread->joined;
}

}  // namespace rt
