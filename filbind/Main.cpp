// Filbind <argument>: 1... registers the .kfx file type, anything else removes it. The result is the exit
// code; the console stays silent but for a desktop binding that cannot be written (Linux).
#include "Filbind.h"

#include <exception>

int main(int argc, char** argv) {
    try {
        return TFilbind().Run(argc > 1 && argv[1] ? argv[1] : "");
    } catch (const std::exception&) {
        return 1; // out of memory or the like: nothing sensible was done
    }
}
