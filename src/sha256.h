// SHA-256 (FIPS 180-4) of a byte stream, for the checksums of the run manifest.
#ifndef UNTRA_SHA256_H
#define UNTRA_SHA256_H

#include <cstddef>
#include <cstdint>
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
    void block(const unsigned char* p);

    uint32_t h_[8];
    unsigned char buffer_[64];
    size_t buffered_ = 0;
    uint64_t length_ = 0;  // bytes so far
};

// The digest of the file `path`, or "" when it cannot be read; `size` receives its length.
std::string sha256_of_file(const std::string& path, uint64_t& size);

}  // namespace untra

#endif
