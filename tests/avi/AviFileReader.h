/*
 * Loads a whole AVI into memory and decodes it at fixed offsets, so that a test can check what is
 * really on disk. moviEnd() turns the stored list size into the offset where walkMovi() and
 * index() meet: the chunks must end there and the index must begin there. Reads past the end give
 * marker values instead of failing, so a truncated file shows up as a failed comparison.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ByteOrder.h"

namespace vistrel::testing {

// Reads a written AVI back byte by byte, knowing nothing of the writer's internals.
struct AviFileReader {
    struct Chunk {
        std::string id;
        uint32_t offset;  // of the 8-byte chunk header
        uint32_t size;
    };
    struct IndexEntry {
        std::string id;
        uint32_t flags, offset, size;
    };

    std::vector<uint8_t> bytes;

    AviFileReader() = default;
    explicit AviFileReader(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    uint32_t u32(size_t off) const {
        if (off + 4 > bytes.size()) return 0xDEADBEEF;
        return readLe32(&bytes[off]);
    }
    uint16_t u16(size_t off) const {
        if (off + 2 > bytes.size()) return 0xBEEF;
        return readLe16(&bytes[off]);
    }
    std::string tag(size_t off) const {
        if (off + 4 > bytes.size()) return "<eof>";
        return std::string(reinterpret_cast<const char*>(&bytes[off]), 4);
    }

    // The list size at 2040 counts from the list type at 2044, so an empty list stores 4 and ends
    // at 2048.
    uint32_t moviEnd() const { return 2044 + u32(2040); }

    // The chunks found by walking the "movi" list from 2048, each followed by its pad byte.
    std::vector<Chunk> walkMovi() const {
        std::vector<Chunk> chunks;
        const uint32_t end = moviEnd();
        uint32_t pos = 2048;
        while (pos + 8 <= end && pos + 8 <= bytes.size()) {
            Chunk c{tag(pos), pos, u32(pos + 4)};
            chunks.push_back(c);
            pos += 8 + c.size + (c.size & 1);
        }
        // An extra entry of size 0 marks a walk that missed the list's end, for example because
        // the last size reaches past it.
        if (pos != end) chunks.push_back({"<overrun>", pos, 0});
        return chunks;
    }

    bool hasIdx1() const { return tag(moviEnd()) == "idx1"; }

    std::vector<IndexEntry> index() const {
        std::vector<IndexEntry> entries;
        const uint32_t at = moviEnd();
        if (!hasIdx1()) return entries;
        const uint32_t size = u32(at + 4);
        // Entries take 16 bytes each; a partial one at the end is skipped.
        for (uint32_t off = at + 8; off + 16 <= at + 8 + size; off += 16)
            entries.push_back({tag(off), u32(off + 4), u32(off + 8), u32(off + 12)});
        return entries;
    }
};

}  // namespace vistrel::testing
