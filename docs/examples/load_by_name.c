/* Loading Nexolink by name at run time, as the suite's own programs do: the header gives the types, the
   functions are looked up in the loaded library. On Windows the names carry a leading underscore
   ("_LQ_Create"); the plain names are exported too.
   Usage: load_by_name [LIBRARY] (default libNexolink.so.1, or Nexolink.dll on Windows) */
#include <nexolink.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#define DEFAULT_LIBRARY "Nexolink.dll"
#define DECORATION "_"
static void* OpenLibrary(const char* path) {
    return (void*)LoadLibraryA(path);
}
static void* Lookup(void* library, const char* name) {
    return (void*)GetProcAddress((HMODULE)library, name);
}
#else
#include <dlfcn.h>
#define DEFAULT_LIBRARY "libNexolink.so.1"
#define DECORATION ""
static void* OpenLibrary(const char* path) {
    return dlopen(path, RTLD_NOW);
}
static void* Lookup(void* library, const char* name) {
    return dlsym(library, name);
}
#endif

typedef LQ_Queue*(NX_CALL* CreateFunction)(int capacity);
typedef int(NX_CALL* AddFunction)(LQ_Queue* queue, const void* data, int length);
typedef int(NX_CALL* ExtractFunction)(LQ_Queue* queue, void** element);
typedef void(NX_CALL* CloseFunction)(LQ_Queue* queue);

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : DEFAULT_LIBRARY;
    void* library = OpenLibrary(path);
    if (!library) {
        fprintf(stderr, "load_by_name: cannot load %s\n", path);
        return 1;
    }
    /* Converting the looked-up address to a function pointer, as every loader does. */
    CreateFunction create;
    AddFunction add;
    ExtractFunction extract;
    CloseFunction closeQueue;
    void* found[4] = {
        Lookup(library, DECORATION "LQ_Create"), Lookup(library, DECORATION "LQ_AddWithoutBlocking"),
        Lookup(library, DECORATION "LQ_ExtractPrepared"), Lookup(library, DECORATION "LQ_Close")};
    for (int i = 0; i < 4; ++i)
        if (!found[i]) {
            fprintf(stderr, "load_by_name: %s lacks a queue function\n", path);
            return 1;
        }
    memcpy(&create, &found[0], sizeof create);
    memcpy(&add, &found[1], sizeof add);
    memcpy(&extract, &found[2], sizeof extract);
    memcpy(&closeQueue, &found[3], sizeof closeQueue);

    LQ_Queue* queue = create(4092);
    add(queue, "hello", 5);
    void* element = NULL;
    int result = extract(queue, &element);
    int32_t length = 0;
    if (result == 0)
        memcpy(&length, element, sizeof length);
    const int ok = result == 0 && length == 5 && memcmp((char*)element + 4, "hello", 5) == 0;
    free(element);
    closeQueue(queue);
    /* The library stays loaded: a host unloads it only after closing every object. */
    printf("load_by_name: %s %s\n", path, ok ? "works" : "gave a wrong element");
    return ok ? 0 : 1;
}
