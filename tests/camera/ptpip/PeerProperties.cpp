/*
 * Holds the peer's settings in one table and turns them into, and back from, little-endian bytes
 * whose width follows each property's data type. The constructor fills the table and no later call
 * adds or removes a row, so the program changes only current values, refusal lists and the lens
 * position. Incoming data goes through take, is checked against the row, and yields a log text;
 * descriptions goes the other way through put. Public methods take the lock themselves, while find
 * relies on its caller holding it.
 */
#include "tests/camera/ptpip/PeerProperties.h"

#include <algorithm>

namespace vistrel::test {

namespace {

int typeBytes(uint16_t type) { return type <= 2 ? 1 : type <= 4 ? 2 : 4; }

// Appends the low byte first. A negative value keeps its two's complement bits: -1000 as type 3
// goes out as 0x18 0xFC.
void put(std::vector<uint8_t>& out, uint16_t type, int64_t value) {
    for (int i = 0; i < typeBytes(type); ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

// A value of `type` from the host's data, sign-extended for the signed types.
int64_t take(uint16_t type, const std::vector<uint8_t>& data) {
    // Data shorter than the type is read as far as it goes, and empty data gives 0; surplus bytes
    // are ignored.
    const int bytes = std::min<int>(typeBytes(type), static_cast<int>(data.size()));
    uint64_t raw = 0;
    for (int i = 0; i < bytes; ++i) raw |= static_cast<uint64_t>(data[i]) << (8 * i);
    const bool isSigned = type == 1 || type == 3 || type == 5;
    // The sign bit is the top bit of the bytes actually read: 0xFC18 is 64536, less 65536 gives
    // -1000. The test for bytes comes first because a shift by -1 is undefined.
    if (isSigned && bytes > 0 && (raw >> (8 * bytes - 1)) & 1)
        return static_cast<int64_t>(raw) - (int64_t(1) << (8 * bytes));
    return static_cast<int64_t>(raw);
}

std::string hex(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

// Numerator in the high 16 bits, denominator in the low 16: 1/125 becomes 65536 + 125 = 65661.
constexpr int64_t shutter(int numerator, int denominator) { return int64_t(numerator) << 16 | denominator; }

}  // namespace

// Where a row lists values, its current value must be one of them, since step finds its place in
// the list by searching for it.
PeerProperties::PeerProperties() {
    // values, range (minimum, maximum, step), current, writable, refused
    properties_ = {
        {kFNumber, 4, {280, 400, 560, 800, 1100, 1600}, {}, 560, true, {}},
        {kExposureBias,
         3,
         {-2000, -1700, -1300, -1000, -700, -300, 0, 300, 700, 1000, 1300, 1700, 2000},
         {},
         0,
         true,
         {}},
        {kWhiteBalance, 4, {2, 4, 5, 6}, {}, 2, true, {}},  // auto, daylight, fluorescent, tungsten
        {kFocusMode, 4, {1, 2}, {}, 2, true, {}},           // manual, automatic
        {kIso, 6, {100, 200, 400, 800, 1600, 3200}, {}, 200, true, {}},
        {kShutter,
         6,
         {shutter(1, 30), shutter(1, 60), shutter(1, 125), shutter(1, 250), shutter(1, 500)},
         {},
         shutter(1, 125),
         true,
         {}},
        {kBattery, 2, {}, {0, 100, 1}, 75, false, {}},
        {kNearFar, 3, {}, {}, 0, true, {}},
    };
}

std::vector<uint16_t> PeerProperties::codes() const {
    std::lock_guard lock(mutex_);
    std::vector<uint16_t> list;
    for (const Property& p : properties_) list.push_back(p.code);
    return list;
}

bool PeerProperties::has(uint16_t code) const {
    std::lock_guard lock(mutex_);
    return find(code) != nullptr;
}

// Takes no lock, because the callers already hold mutex_ and it is not recursive.
PeerProperties::Property* PeerProperties::find(uint16_t code) {
    for (Property& p : properties_)
        if (p.code == code) return &p;
    return nullptr;
}

const PeerProperties::Property* PeerProperties::find(uint16_t code) const {
    for (const Property& p : properties_)
        if (p.code == code) return &p;
    return nullptr;
}

// code, type, change method, get/set, default, current, form: a range (the battery's level),
// an enumeration of the values, or none (the focus drive).
std::vector<uint8_t> PeerProperties::descriptions() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> out;
    for (const Property& p : properties_) {
        put(out, 4, p.code);
        put(out, 4, p.type);
        out.push_back(1);
        out.push_back(p.writable ? 1 : 0);
        // The default sent is the first listed value, or the current one where there is no list.
        put(out, p.type, p.values.empty() ? p.current : p.values.front());
        put(out, p.type, p.current);
        if (!p.range.empty()) {
            out.push_back(1);
            for (int64_t v : p.range) put(out, p.type, v);
            continue;
        }
        if (p.values.empty()) {
            out.push_back(0);
            continue;
        }
        out.push_back(2);
        // The count takes two bytes whatever the property's type, so the focus mode entry with its
        // two values is 17 bytes long.
        put(out, 4, p.values.size());
        for (int64_t v : p.values) put(out, p.type, v);
    }
    return out;
}

std::string PeerProperties::set(uint16_t code, const std::vector<uint8_t>& data) {
    std::lock_guard lock(mutex_);
    Property* p = find(code);
    if (!p) return "";
    const int64_t asked = take(p->type, data);
    const bool listed = std::find(p->values.begin(), p->values.end(), asked) != p->values.end();
    const bool refused = std::find(p->refused.begin(), p->refused.end(), asked) != p->refused.end();
    if (p->writable && listed && !refused) p->current = asked;
    // Success is judged by the value now held, so asking for the value already current is not
    // logged as refused.
    return " property " + hex(code) + " set " + std::to_string(asked) + (p->current == asked ? "" : " refused");
}

std::string PeerProperties::step(uint16_t code, const std::vector<uint8_t>& data) {
    std::lock_guard lock(mutex_);
    Property* p = find(code);
    if (!p) return "";
    // The step's width comes from the data's length, not from the property's type: two bytes or
    // more are read as INT16, fewer as INT8.
    const int64_t by = take(data.size() >= 2 ? 3 : 1, data);
    // Handled before the list search, which would refuse it because this property has no values.
    // The steps add up, signed and without end stops.
    if (code == kNearFar) {
        focusPosition_ += static_cast<int>(by);
        return " property " + hex(code) + " focus step " + std::to_string(by);
    }
    const auto at = std::find(p->values.begin(), p->values.end(), p->current);
    if (at == p->values.end() || !p->writable) return " property " + hex(code) + " step refused";
    // Only the sign of the step counts, so +5 at f-number 560 moves one place, to 800. At either
    // end the clamp keeps the index in the list.
    const long index = std::clamp<long>(at - p->values.begin() + (by > 0 ? 1 : -1), 0, long(p->values.size()) - 1);
    const int64_t next = p->values[static_cast<size_t>(index)];
    if (std::find(p->refused.begin(), p->refused.end(), next) == p->refused.end()) p->current = next;
    return " property " + hex(code) + " step " + std::to_string(by) + " to " + std::to_string(p->current);
}

// Affects later changes only: a value already current stays.
void PeerProperties::refuse(uint16_t code, int64_t value) {
    std::lock_guard lock(mutex_);
    if (Property* p = find(code)) p->refused.push_back(value);
}

int64_t PeerProperties::value(uint16_t code) const {
    std::lock_guard lock(mutex_);
    const Property* p = find(code);
    // An unknown code reads as 0, which is also a valid value; has tells the two apart.
    return p ? p->current : 0;
}

int PeerProperties::focusPosition() const {
    std::lock_guard lock(mutex_);
    return focusPosition_;
}

}  // namespace vistrel::test
