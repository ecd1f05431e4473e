// A library whose loading holds the dynamic loader until the test lets it go (LoaderHold.h).
// The loader runs an indirect function's resolver while it relocates the library, holding the
// lock that thread creation and library loading take; this resolver says so on descriptor 901
// and waits for a byte on descriptor 900. It runs before the library is relocated, so it
// calls nothing: it makes its system calls itself.

#if defined(__x86_64__)

static long systemCall3(long number, long a, long b, long c) {
  long result;
  __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
  return result;
}

static int answer(void) { return 42; }

typedef int (*AnswerFunction)(void);

__attribute__((used)) static AnswerFunction resolveAnswer(void) {
  char byte = 'h';
  systemCall3(1 /* write */, 901, (long)&byte, 1);
  systemCall3(0 /* read */, 900, (long)&byte, 1);
  return answer;
}

int heldAnswer(void) __attribute__((ifunc("resolveAnswer")));
// A use of the indirect function that the loader resolves as it loads the library.
int (*heldAnswerPointer)(void) = heldAnswer;

#endif
