// On Windows the registry values are the shell's binding; there is nothing to add.
#include "Shellbinding.h"

bool ShellHasOwnBindings() {
    return false;
}

bool BindFileType(const TFileTypeBinding&) {
    return true;
}

bool UnbindFileType(const TFileTypeBinding&) {
    return true;
}
