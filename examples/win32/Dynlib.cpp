#include "Dynlib.h"

#include <windows.h>

TDynLib::~TDynLib() {
    Close();
}

bool TDynLib::Open(const std::string& name) {
    Close();
    handle_ = reinterpret_cast<void*>(LoadLibraryA(name.c_str()));
    if (handle_ == nullptr) {
        error_ = "cannot load " + name + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    error_.clear();
    return true;
}

void TDynLib::Close() {
    // The library stays mapped: a thread that it could not end in time may still run its code.
    handle_ = nullptr;
}

void* TDynLib::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

std::string TDynLib::PlatformName(const std::string& base, int) {
    return base + ".dll";
}
