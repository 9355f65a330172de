// A program that only waits to be ended. Tests copy it into scratch folders as
// e-sitef: the card agent's look-up goes by the executable's file name.
#include <unistd.h>

int main() {
  for (;;) ::pause();
}
