// Preloaded only into the profiling run of scripts/startup-order: records which read-only data
// sections of the executable are read, in the order they are first read.
//
// The pages of the given range are made inaccessible before the executable's own initialisers
// run. The first read of a page faults; the handler notes the input section the address falls
// in, lets that one instruction run with the page readable (single step), and closes the page
// again, so the other sections sharing the page are still caught. A page whose sections have all
// been seen stays readable; one that faults too often is opened for good and all its sections
// are counted as read (a hot loop must not stall the start for ever). The start runs some ten
// times slower than usual, and a system call handed a closed page fails (EFAULT) where a read
// would have faulted: the run is for taking the list, nothing else. Each newly read section's
// start is written at once, so a run killed at any moment leaves a usable record.
//
// Environment: TARNEK_TOUCH_SECTIONS names a file of section starts, one hexadecimal offset from
// the executable's load address a line, ascending, ending with the end of the range;
// TARNEK_TOUCH_OUT the file to write ("<offset hex>\n" per section; "+" in front when counted
// without being seen).
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

enum { kPage = 4096, kMaxFaultsPerPage = 1 << 16, kTrapFlag = 0x100 };

static uintptr_t base_, lo_, hi_;  // watched pages: [lo_, hi_), absolute addresses
static uintptr_t* starts_;         // section starts (absolute), starts_[count_] = end of range
static size_t count_;
static unsigned char* seen_;        // per section
static uint32_t* unseen_;           // per page: sections overlapping it not yet seen
static uint32_t* faults_;           // per page
static int out_ = -1;
static atomic_flag lock_ = ATOMIC_FLAG_INIT;
static struct sigaction previous_segv_, previous_trap_;
static __thread uintptr_t stepping_[2];  // pages opened for this thread's current single step
                                        // (one instruction can read across two)

static size_t section_of(uintptr_t a) {  // last start <= a
  size_t l = 0, h = count_;
  while (h - l > 1) {
    const size_t m = (l + h) / 2;
    if (starts_[m] <= a) l = m; else h = m;
  }
  return l;
}

static size_t page_of(uintptr_t a) { return (a - lo_) / kPage; }

static void put_hex(uintptr_t v, int guessed) {
  char buf[24];
  int n = sizeof buf;
  buf[--n] = '\n';
  do { buf[--n] = "0123456789abcdef"[v & 15]; v >>= 4; } while (v);
  if (guessed) buf[--n] = '+';
  (void)!write(out_, buf + n, sizeof buf - n);
}

// Marks section s seen and opens the pages it completes. The caller holds the lock.
static void mark_seen(size_t s, int guessed) {
  if (seen_[s]) return;
  seen_[s] = 1;
  put_hex(starts_[s] - base_, guessed);
  uintptr_t a = starts_[s] > lo_ ? starts_[s] : lo_;
  const uintptr_t e = starts_[s + 1] < hi_ ? starts_[s + 1] : hi_;
  for (; a < e; a = (a & ~(uintptr_t)(kPage - 1)) + kPage) {
    const size_t p = page_of(a);
    if (--unseen_[p] == 0) mprotect((void*)(lo_ + p * kPage), kPage, PROT_READ);
  }
}

static void chain(const struct sigaction* previous, int sig, siginfo_t* info, void* ctx) {
  if (previous->sa_flags & SA_SIGINFO) {
    previous->sa_sigaction(sig, info, ctx);
  } else if (previous->sa_handler != SIG_IGN && previous->sa_handler != SIG_DFL) {
    previous->sa_handler(sig);
  } else {
    signal(sig, SIG_DFL);  // the fault repeats and ends the process as it would have
  }
}

static void on_segv(int sig, siginfo_t* info, void* ctx) {
  const uintptr_t a = (uintptr_t)info->si_addr;
  if (a < lo_ || a >= hi_) return chain(&previous_segv_, sig, info, ctx);
  while (atomic_flag_test_and_set_explicit(&lock_, memory_order_acquire)) {}
  const size_t p = page_of(a);
  if (a < starts_[count_]) mark_seen(section_of(a), 0);  // past the end: the data that follows
  if (unseen_[p] != 0) {
    if (++faults_[p] > kMaxFaultsPerPage) {
      const uintptr_t page = lo_ + p * kPage;
      for (size_t s = section_of(page); s < count_ && starts_[s] < page + kPage; ++s) mark_seen(s, 1);
    } else {
      mprotect((void*)(lo_ + p * kPage), kPage, PROT_READ);
      stepping_[stepping_[0] ? 1 : 0] = lo_ + p * kPage;
      ((ucontext_t*)ctx)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
    }
  }
  atomic_flag_clear_explicit(&lock_, memory_order_release);
}

static void on_trap(int sig, siginfo_t* info, void* ctx) {
  if (!stepping_[0]) return chain(&previous_trap_, sig, info, ctx);
  while (atomic_flag_test_and_set_explicit(&lock_, memory_order_acquire)) {}
  ((ucontext_t*)ctx)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
  for (int i = 0; i < 2 && stepping_[i]; ++i) {
    if (unseen_[page_of(stepping_[i])] != 0) mprotect((void*)stepping_[i], kPage, PROT_NONE);
    stepping_[i] = 0;
  }
  atomic_flag_clear_explicit(&lock_, memory_order_release);
}

static int find_base(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  *(uintptr_t*)data = info->dlpi_addr;  // the first object listed is the executable
  return 1;
}

__attribute__((constructor)) static void start(void) {
  const char* list = getenv("TARNEK_TOUCH_SECTIONS");
  const char* out = getenv("TARNEK_TOUCH_OUT");
  if (!list || !out) return;
  FILE* f = fopen(list, "r");
  if (!f) return;
  dl_iterate_phdr(find_base, &base_);
  size_t capacity = 1024;
  starts_ = malloc(capacity * sizeof *starts_);
  unsigned long long v;
  while (fscanf(f, "%llx", &v) == 1) {
    if (count_ == capacity) starts_ = realloc(starts_, (capacity *= 2) * sizeof *starts_);
    starts_[count_++] = base_ + (uintptr_t)v;
  }
  fclose(f);
  if (count_ < 2) return;
  --count_;  // the last line is the end of the range
  // The first page is left alone: it holds the end of the code. The last one is watched whole
  // (read-only data follows), since the linker puts the listed sections at the end.
  lo_ = (starts_[0] + kPage - 1) & ~(uintptr_t)(kPage - 1);
  hi_ = (starts_[count_] + kPage - 1) & ~(uintptr_t)(kPage - 1);
  if (hi_ <= lo_) return;
  const size_t pages = (hi_ - lo_) / kPage;
  seen_ = calloc(count_, 1);
  unseen_ = calloc(pages, sizeof *unseen_);
  faults_ = calloc(pages, sizeof *faults_);
  for (size_t s = 0; s < count_; ++s) {
    uintptr_t a = starts_[s] > lo_ ? starts_[s] : lo_;
    const uintptr_t e = starts_[s + 1] < hi_ ? starts_[s + 1] : hi_;
    for (; a < e; a = (a & ~(uintptr_t)(kPage - 1)) + kPage) ++unseen_[page_of(a)];
  }
  out_ = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out_ < 0) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = on_segv;
  sigaction(SIGSEGV, &sa, &previous_segv_);
  sa.sa_sigaction = on_trap;
  sigaction(SIGTRAP, &sa, &previous_trap_);
  for (size_t p = 0; p < pages; ++p)
    if (unseen_[p]) mprotect((void*)(lo_ + p * kPage), kPage, PROT_NONE);
}
