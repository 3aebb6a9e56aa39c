#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vistrel::test {

// The exposure, white balance and focus settings of the network camera peer, as its family
// offers them: each a property with a PTP data type and a list of values (or a read-only
// level). A set (0x9205) takes a listed value outright; a step (0x9207) moves to the next or
// previous one, as the family's aperture and shutter dials do; manual focus steps move the
// lens. Values the camera is told to hold back are refused: the property keeps its value.
// Any thread; one lock guards the table.
class PeerProperties {
public:
    static constexpr uint16_t kFNumber = 0x5007;
    static constexpr uint16_t kExposureBias = 0x5010;
    static constexpr uint16_t kWhiteBalance = 0x5005;
    static constexpr uint16_t kFocusMode = 0x500A;
    static constexpr uint16_t kIso = 0xD21E;
    static constexpr uint16_t kShutter = 0xD20D;
    static constexpr uint16_t kBattery = 0x5001;
    static constexpr uint16_t kNearFar = 0xD2D1;

    PeerProperties();

    std::vector<uint16_t> codes() const;
    bool has(uint16_t code) const;
    // The properties' entries of the family's all-properties answer (without the count).
    std::vector<uint8_t> descriptions() const;
    // What a set or a step did, for the peer's log.
    std::string set(uint16_t code, const std::vector<uint8_t>& data);
    std::string step(uint16_t code, const std::vector<uint8_t>& data);

    // A value the camera will not take, although it lists it.
    void refuse(uint16_t code, int64_t value);
    int64_t value(uint16_t code) const;
    int focusPosition() const;

private:
    struct Property {
        uint16_t code;
        uint16_t type;  // PTP data type: 1 INT8, 2 UINT8, 3 INT16, 4 UINT16, 5 INT32, 6 UINT32
        std::vector<int64_t> values;
        std::vector<int64_t> range;  // minimum, maximum, step; empty: no range
        int64_t current;
        bool writable;
        std::vector<int64_t> refused;
    };
    Property* find(uint16_t code);
    const Property* find(uint16_t code) const;

    mutable std::mutex mutex_;
    std::vector<Property> properties_;
    int focusPosition_ = 0;
};

}  // namespace vistrel::test
