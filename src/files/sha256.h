// SHA-256 (FIPS 180-4) of a byte stream, for the checksums of the run manifest.
#ifndef UNTRA_FILES_SHA256_H
#define UNTRA_FILES_SHA256_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace untra {

class Sha256 {
public:
    Sha256();
    void update(const void* data, size_t size);
    void update(const std::string& text) { update(text.data(), text.size()); }
    // The digest as 64 lowercase hexadecimal digits; the object is then spent.
    std::string hex_digest();

private:

    uint32_t h_[8];
    unsigned char buffer_[64];
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes so far
};

// The compression of `n` 64-byte blocks into the state `h`: the portable code, and the processor's SHA
// instructions where it has them (x86-64; false when it has not, leaving `h` as it was).
void sha256_blocks_portable(uint32_t h[8], const unsigned char* p, size_t n);
bool sha256_blocks_accelerated(uint32_t h[8], const unsigned char* p, size_t n);

// The digest of the file `path`, nothing when it cannot be read; `size` receives its length.
std::optional<std::string> sha256_of_file(const std::string& path, uint64_t& size);

}  // namespace untra

#endif
