// The browser host: started by a browser for native messaging, never by a person.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr,
               "usage: %s <extension origin> | <manifest path> <extension id>\n"
               "This program is started by a web browser to connect its Folvendrix extension\n"
               "to the Folvendrix desktop program; it is not meant to be run by hand.\n",
               argc > 0 ? argv[0] : "folvendrix-browser-host");
  return 2;
}
