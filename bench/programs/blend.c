/* The program of the breakpoint-at-entry benchmark: main calls blend() for
 * ever, with arguments that grow by one each round. Under sdcc's default
 * calling convention a arrives in HL and b and c on the stack, so a stop at
 * blend's first instruction finds them by the calling convention, which the
 * debugger reads from the parameter lists. */

volatile unsigned int sink;

unsigned int blend(unsigned int a, unsigned char b, long c) {
  return a + b + (unsigned int)c;
}

void main(void) {
  unsigned int i;
  for (i = 0;; ++i) sink = blend(i, (unsigned char)i, (long)i * 3);
}
