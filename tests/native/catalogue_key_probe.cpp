// Finds the catalogue key for the data folder given as argument, the way the program does, and
// prints where it lives and a fingerprint of it (never the key). The Secret Service test runs it
// inside a private session bus with its own keyring.
#include <openssl/sha.h>

#include <cstdio>

#include "catalogue/key_store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: catalogue_key_probe DATA_DIR\n");
        return 2;
    }
    auto stored = tc::load_or_create_key(argv[1]);
    if (!stored) {
        std::fprintf(stderr, "%s\n", stored.error().message().c_str());
        return 1;
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(stored->key.data(), stored->key.size(), digest);
    std::printf("%s ", stored->home == tc::KeyHome::secret_service ? "secret-service" : "key-file");
    for (int i = 0; i < 8; ++i) std::printf("%02x", digest[i]);
    std::printf("\n");
    return 0;
}
