#include <fcntl.h>
#include <io.h>
#include <stdio.h>

void make_stdout_binary() {
    _setmode(_fileno(stdout), _O_BINARY);
}
