// Loads a plug-in as a host would and prints what its mexVersion says.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s plugin.mex\n", argv[0]);
        return 2;
    }
    void* const module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    using VersionFunction = char const* (*)();
    auto const version = reinterpret_cast<VersionFunction>(dlsym(module, "mexVersion"));
    if (!version) {
        std::fprintf(stderr, "%s has no mexVersion\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", version());
    return 0;
}
