// tessovis-hub: the entry point. The command line is not read.

#include "client/run.h"

int main() {
    return client::run(client::system_startup_services());
}
