/*
 * Calls each host method through a THost reference and exits with twice Count's answer, zero.
 */
#include "Host.h"
#include "Sample.h"

void TWindow::Heard(int) {}

int main() {
  TWindow window;
  THost& host = window;
  host.Heard(1);
  host.NeverHeard(2);
  TLonely().Alone();
  return Twice(host.Count());
}
